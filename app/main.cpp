/*
 * Passes the command line to run_heliodex and returns its result.
 */
#include "startup.h"

int main(int argc, char** argv) { return heliodex::run_heliodex(argc, argv); }
