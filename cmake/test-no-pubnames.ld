/* Given to GNU ld with -T for the test programs: with INSERT it adds to the
   default linker script instead of replacing it. The name index sections
   that -gsplit-dwarf puts into every object (gcc keeps them even with
   -gno-pubnames) are left out; gdb finds the names without them. */
SECTIONS
{
  /DISCARD/ : { *(.debug_gnu_pubnames) *(.debug_gnu_pubtypes) }
}
INSERT AFTER .debug_line;
