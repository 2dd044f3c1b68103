/*
 * Passes the command line to quilloMain and exits with its result.
 */
#include "shell/quillo.h"

int main(int argc, char **argv) { return quilloMain(argc, argv); }
