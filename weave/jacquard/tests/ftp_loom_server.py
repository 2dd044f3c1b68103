"""A small FTP server standing in for a loom controller in the tests.

Usage: ftp_loom_server.py ROOT PORTFILE [--no-size] [--slow] [--drop N] [--short N]
                          [--trickle N] [--lag S]
Users: "loom" (password "secret") may write, "reader" (password "secret")
may only read. With --no-size the server answers SIZE with 502; with --slow
it sends the first 16 KiB of a file and then nothing for 6 s (a transfer
that stalls); with --drop N it sends, or takes and stores, the first N bytes
of a file and then drops the whole connection without a final reply (a loom
switched off); with --short N it takes a whole file and answers that it
has it, but stores only its first N bytes (a loom whose disk fills); with
--trickle N it takes the first N bytes of a sent file and then no more,
while its control connection stays open (a loom that stops taking a card);
with --lag S every reply, the greeting too, comes S seconds late (a slow
loom that answers each time). The port it listens on (127.0.0.1) is written to PORTFILE once it accepts.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, portfile = sys.argv[1], sys.argv[2]
    no_size = "--no-size" in sys.argv[3:]
    auth = DummyAuthorizer()
    auth.add_user("loom", "secret", root, perm="elradfmwMT")
    auth.add_user("reader", "secret", root, perm="elr")
    # May change folders but not list them.
    auth.add_user("blind", "secret", root, perm="e")

    class Handler(FTPHandler):
        def ftp_SIZE(self, path):
            if no_size:
                self.respond("502 SIZE not implemented.")
                return
            return FTPHandler.ftp_SIZE(self, path)

    if "--lag" in sys.argv[3:]:
        lag = float(sys.argv[sys.argv.index("--lag") + 1])
        base = Handler

        class Lagging(base):
            def push(self, data):
                self.ioloop.call_later(lag, base.push, self, data, _errback=self.handle_error)

        Handler = Lagging
    Handler.authorizer = auth
    if "--slow" in sys.argv[3:]:
        class Stalling(ThrottledDTPHandler):
            write_limit = 16384
            stalled = False

            # After the first 16 KiB the data channel sleeps for 6 s once:
            # a stall of a known length, whatever the machine's speed.
            def _throttle_bandwidth(self, len_chunk, max_speed):
                self._datacount += len_chunk
                if self.stalled or self._datacount < max_speed:
                    return
                self.stalled = True

                def wake():
                    self.add_channel(events=self.ioloop.WRITE)

                self.del_channel()
                self._cancel_throttler()
                self._throttler = self.ioloop.call_later(6, wake, _errback=self.handle_error)

        Handler.dtp_handler = Stalling
    if "--drop" in sys.argv[3:]:
        limit = int(sys.argv[sys.argv.index("--drop") + 1])

        class Dropping(DTPHandler):
            def use_sendfile(self):
                return False

            def send(self, data):
                if self.tot_bytes_sent >= limit:
                    # Data and control connection end together.
                    self.cmd_channel.close()
                    return 0
                return DTPHandler.send(self, data[:limit - self.tot_bytes_sent])

            def handle_read(self):
                # A file sent to the loom: the first N bytes are stored,
                # then data and control connection end together.
                chunk = self.recv(max(1, limit - self.tot_bytes_received))
                if not chunk:
                    self.transfer_finished = True
                    return
                self.file_obj.write(chunk)
                self.tot_bytes_received += len(chunk)
                if self.tot_bytes_received >= limit:
                    self.file_obj.flush()
                    self.cmd_channel.close()

            handle_read_event = handle_read  # the base class reads through this name

        Handler.dtp_handler = Dropping
    if "--short" in sys.argv[3:]:
        keep = int(sys.argv[sys.argv.index("--short") + 1])

        class Shortening(DTPHandler):
            def handle_read(self):
                chunk = self.recv(self.ac_in_buffer_size)
                if not chunk:
                    self.transfer_finished = True
                    return
                room = max(0, keep - self.tot_bytes_received)
                self.tot_bytes_received += len(chunk)
                if room:
                    self.file_obj.write(chunk[:room])

            handle_read_event = handle_read

        Handler.dtp_handler = Shortening
    if "--trickle" in sys.argv[3:]:
        take = int(sys.argv[sys.argv.index("--trickle") + 1])

        class Trickling(DTPHandler):
            def handle_read(self):
                chunk = self.recv(max(1, take - self.tot_bytes_received))
                if not chunk:
                    self.transfer_finished = True
                    return
                self.file_obj.write(chunk)
                self.tot_bytes_received += len(chunk)
                if self.tot_bytes_received >= take:
                    # Reads no more: the rest stays in the socket buffers.
                    self.file_obj.flush()
                    self.del_channel()

            handle_read_event = handle_read

        Handler.dtp_handler = Trickling
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    with open(portfile + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(portfile + ".tmp", portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
