// Tessaro Company desktop host. Reads no arguments and no environment.
#include "app/start.h"

int main() { return tessaro::app::start(); }
