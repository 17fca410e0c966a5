// A shared library with no plug-in entry point.
extern "C" int notAPluginEntry() { return 42; }
