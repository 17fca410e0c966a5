// A library that loads but has no plug-in entry point.
extern "C" int notAPlugin() { return 42; }
