// pictol, the paint program.
#include "pictolentry.h"

int main(int argc, char **argv) { return pictolEntry(argc, argv); }
