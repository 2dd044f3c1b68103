// Making the browsers' missing icons: small images in the program, large ones
// spread over long-lived worker threads whose icons the program puts into the
// records and the icon cache; and the zoomed set of the programs' button
// icons.
//
// Choice (speed): W - 1 long-lived worker threads take the place of a forked
// child per large icon, the program makes the lightest entry of a pass itself
// and a pass does not wait for the workers; the icons are the same, only the
// moment a cell fills differs (a fork per icon was slower than one worker).
#include "iconio/qiconio.h"

#include "internal.h"
#include "qbase/process.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void qiconioProgress(int n);

namespace {

constexpr uint64_t kLargePixels = 57600;  // 240 x 240
void (*gLoadedHook)(BrowseImageRecord *) = nullptr;
bool (*gWorkerGate)() = nullptr;
void (*gWorkerHook)(const char *) = nullptr;

uint64_t weight(const BrowseImageRecord &r)
{
    return uint64_t(r.width) * uint64_t(r.height) * (uint64_t(r.colourType) + 1);
}

// Makes one icon in this process; a record that stays without an icon is
// marked not readable so that no later pass queues it again.
bool makeHere(BrowseImageRecord *record, int flag)
{
    const bool made = loadBrowseImage(record, flag) > 0;
    if (browseIconMissing(record)) record->iconType = 6;
    return made;
}

// The worker threads: started when a pass first needs them and kept for the
// passes after it, so that a picture is decoded into memory the worker
// already has. They are never ended (the process's exit ends them), which
// also keeps a forked child of the program from waiting for threads it does
// not have. There is no barrier between passes: a pass hands pictures out,
// and a later pass puts the icons that came back into the records, so a
// worker goes on with its next picture while another is still busy with a
// slow one.
struct Handed {
    qiconio::WorkerIcon *work;
    std::string path;
    const BrowseImageRecord *records;  // the listing it was handed out from
    int index;
};

class Workers {
public:
    static Workers &instance()
    {
        static Workers *w = new Workers;
        return *w;
    }

    // Starts threads until `count` run; the number that run.
    int ensure(int count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (started_ < count) {
            try {
                std::thread(&Workers::loop, this).detach();
            } catch (const std::system_error &) {
                std::perror("icon worker");
                break;
            }
            ++started_;
        }
        return started_;
    }

    void add(const Handed &h)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(h);
            ++pending_;
        }
        wake_.notify_one();
    }

    // Pictures handed out whose icons were not yet taken back.
    int pending()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_;
    }

    bool handedOut(const std::string &path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Handed &h : queue_)
            if (h.path == path) return true;
        for (const Handed &h : busy_)
            if (h.path == path) return true;
        for (const Handed &h : done_)
            if (h.path == path) return true;
        return false;
    }

    // The icons made since the last call; with `wait`, blocks until there is
    // at least one while pictures are handed out.
    std::vector<Handed> takeDone(bool wait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wait) finished_.wait(lock, [this] { return !done_.empty() || pending_ == 0; });
        std::vector<Handed> out(done_.begin(), done_.end());
        done_.clear();
        pending_ -= int(out.size());
        return out;
    }

private:
    void loop()
    {
        for (;;) {
            Handed h;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                h = queue_.front();
                queue_.pop_front();
                busy_.push_back(h);
            }
            if (gWorkerHook) gWorkerHook(h.path.c_str());
            qiconio::makeWorkerIcon(h.work);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto it = busy_.begin(); it != busy_.end(); ++it)
                    if (it->work == h.work) {
                        busy_.erase(it);
                        break;
                    }
                done_.push_back(h);
            }
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<Handed> queue_, busy_, done_;
    int pending_ = 0;
    int started_ = 0;
};

}  // namespace

int browseImageIsLarge(const BrowseImageRecord *record, int displayMode)
{
    if (!record) return 0;
    if (record->format == kVectorFormat && (displayMode & 0x200)) return 1;
    return uint64_t(record->width) * uint64_t(record->height) >= kLargePixels;
}

int browseIconMissing(const BrowseImageRecord *record)
{
    if (!record || record->iconType == 6) return 0;
    if (!record->icon) return 1;
    return record->format == kVectorFormat && record->width == 0 && record->height == 0;
}

void setBrowseImageLoadedHook(void (*fn)(BrowseImageRecord *)) { gLoadedHook = fn; }

int loadBrowseImage(BrowseImageRecord *record, int flag)
{
    if (!record) return 0;
    void *out = nullptr;
    if (loadImageMakeIcon(record, nullptr, &out, flag) <= 0) return 0;
    if (gLoadedHook) gLoadedHook(record);
    return 1;
}

void setIconPassWorkerGateForTesting(bool (*gate)()) { gWorkerGate = gate; }
void setIconWorkerHookForTesting(void (*hook)(const char *)) { gWorkerHook = hook; }

int runIconPass(const IconPassView *view, IconPassStats *stats)
{
    IconPassStats own{};
    IconPassStats &st = stats ? *stats : own;
    st = IconPassStats{};
    if (!view || !view->records || view->columns <= 0 || view->rows <= 0) return 0;
    const int workers = std::max(1, view->workers);
    const int flag = (view->displayMode & 0x200) ? 0 : 1;
    auto draw = [&](int index) {
        if (view->drawRecord) view->drawRecord(view->context, index);
    };

    std::vector<int> queue;
    bool overflowed = false;
    int made = 0;
    for (int r = 0; r < view->rows && !overflowed; ++r) {
        for (int c = 0; c < view->columns; ++c) {
            const long long position = (long long)(view->firstRow + r) * view->columns + c - view->folders;
            if (position < 0) continue;
            if (position >= view->visible) break;
            const int index = view->order ? view->order[position] : int(position);
            if (index < 0 || index >= view->recordCount) continue;
            BrowseImageRecord *record = &view->records[index];
            if (!browseIconMissing(record)) continue;
            bool large = browseImageIsLarge(record, view->displayMode);
            if (!large && qiconio::recordUnread(record)) {
                // Read once: made here, or found large and queued below.
                if (qiconio::makeIconUnlessLarge(record, flag, view->displayMode, &large) > 0 && gLoadedHook)
                    gLoadedHook(record);
                if (!large) {
                    if (browseIconMissing(record)) record->iconType = 6;
                    if (record->iconType == 6) ++st.failed;
                    ++st.inline_;
                    qiconioProgress(++made);
                    draw(index);
                    continue;
                }
            }
            if (!large) {
                makeHere(record, flag);
                if (record->iconType == 6) ++st.failed;
                ++st.inline_;
                qiconioProgress(++made);
                draw(index);
                continue;
            }
            if (Workers::instance().handedOut(browseRecordPath(record))) continue;  // a worker has it
            if (int(queue.size()) < workers) {
                queue.push_back(index);
                continue;
            }
            overflowed = true;
            break;
        }
    }
    const int n = int(queue.size());
    // The lightest to the back: the last entry is the program's own, so
    // that the program, which hands out the next pictures, is soon done with
    // it (the workers take the heavier ones).
    for (int i = 1; i < n; ++i)
        if (weight(view->records[queue[size_t(i - 1)]]) < weight(view->records[queue[size_t(i)]]))
            std::swap(queue[size_t(i - 1)], queue[size_t(i)]);

    // Icons the workers made since the last pass go into the records they
    // were handed out for, when the listing still shows that file without
    // an icon (else the icon is dropped and the record queued again).
    Workers &workers_ = Workers::instance();
    auto takeBack = [&](bool wait) {
        for (const Handed &h : workers_.takeDone(wait)) {
            BrowseImageRecord *record = h.records == view->records && h.index >= 0 && h.index < view->recordCount
                                            ? &view->records[h.index]
                                            : nullptr;
            if (record && browseIconMissing(record) && browseRecordPath(record) == h.path) {
                if (qiconio::installWorkerIcon(h.work, record) && gLoadedHook) gLoadedHook(record);
                if (browseIconMissing(record)) record->iconType = 6;
                if (record->iconType == 6) ++st.failed;
                qiconioProgress(++made);
                draw(h.index);
            }
            qiconio::freeWorkerIcon(h.work);
        }
    };
    takeBack(false);
    auto makeOwn = [&](int index) {
        BrowseImageRecord *record = &view->records[index];
        makeHere(record, flag);
        ++st.queued;
        if (record->iconType == 6) ++st.failed;
        qiconioProgress(++made);
        draw(index);
    };

    // The last entry is the program's own; the others go to the workers,
    // up to two pictures a thread so that none waits for the program between
    // pictures. What no worker can take now stays for the next pass.
    const int running = n > 1 ? std::min(workers - 1, workers_.ensure(workers - 1)) : 0;
    const int mine = n > 0 ? queue[size_t(n - 1)] : -1;
    for (int k = 0; k + 1 < n; ++k) {
        const int index = queue[size_t(k)];
        BrowseImageRecord *record = &view->records[index];
        if (running == 0 || workers_.pending() >= 2 * running) {
            overflowed = true;
            continue;
        }
        if (gWorkerGate && !gWorkerGate()) {
            makeOwn(index);  // no worker can take it
            continue;
        }
        const std::string path = browseRecordPath(record);
        workers_.add(Handed{qiconio::newWorkerIcon(path), path, view->records, index});
        ++st.byWorkers;
        ++st.queued;
    }
    if (mine >= 0) makeOwn(mine);
    // With nothing made here, wait for a worker's icon instead of coming
    // back at once to find none.
    if (mine < 0 && workers_.pending() > 0) takeBack(true);
    else takeBack(false);
    return overflowed || workers_.pending() > 0 ? 1 : 0;
}

// ---- Button icons at a zoom ----

namespace {

std::string gIconBase = "../common";
std::string gConvert = "/usr/bin/convert";
int gZoom = 100;

bool endsWithPng(const char *name)
{
    const size_t n = std::strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".png") == 0;
}

}  // namespace

void setIconBaseDir(const char *path) { gIconBase = path && *path ? path : "../common"; }
const char *getIconBaseDir() { return gIconBase.c_str(); }
void setIconZoomConvertPath(const char *path) { gConvert = path && *path ? path : "/usr/bin/convert"; }

int iconZoomInUse() { return gZoom; }

void createZoomedIcons(int zoom)
{
    initBrowseIO();
    gZoom = 100;
    if (zoom == 100 || zoom <= 0) return;
    const std::string home = getImageIconPath();
    const std::string folder = home + "/icons";
    if (home.empty() || !qiconio::ownFolder(folder)) {
        errno = errno ? errno : EACCES;
        std::perror("icon zoom creation");
        return;
    }
    const std::string stamp = folder + "/.zoom";
    const std::string current = qiconio::readWhole(stamp, 64);
    if (!current.empty() && std::atoi(current.c_str()) == zoom) {
        gZoom = zoom;
        return;
    }
    std::printf("Scaling icons...\n");
    std::fflush(stdout);
    // The set is being replaced: until every file is scaled it is no set.
    unlink(stamp.c_str());
    const std::string base = gIconBase + "/icons";
    std::vector<std::string> names;
    if (DIR *d = opendir(base.c_str())) {
        while (const dirent *e = readdir(d))
            if (endsWithPng(e->d_name)) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    const std::string percent = std::to_string(zoom) + "%";
    for (const std::string &name : names) {
        const qbase::ProcessResult r =
            qbase::runProgram({gConvert, base + "/" + name, "-resize", percent, folder + "/" + name});
        if (!r.ok()) {
            std::fprintf(stderr, "icon zoom: %s\n", name.c_str());
            return;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d\n", zoom);
    if (!qiconio::writeAtomically(folder, ".zoom", text)) {
        std::fprintf(stderr, "icon zoom: %s\n", stamp.c_str());
        return;
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    gZoom = zoom;
    return;
}

const char *iconPathOfImage(const char *name)
{
    static std::string path;
    path = (gZoom == 100 ? gIconBase : std::string(getImageIconPath())) + "/icons/" + (name ? name : "") + ".png";
    return path.c_str();
}
