/*
 * Hands the command line to mantelMain and returns its result as exit status.
 */
#include "drape/mantel.h"

int main(int argc, char **argv) { return mantelMain(argc, argv); }
