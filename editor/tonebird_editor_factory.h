// How the plug-in gets its editor: handed to Tonebird's constructor, which calls
// it as its last step.
#pragma once

class AEffEditor;
class Tonebird;

// [main-thread] Builds the TonebirdEditor of the plug-in, which registers
// itself as the plug-in's editor (the plug-in deletes it). Opens no window or
// display connection; runs on the thread constructing the plug-in. Answers
// null when the editor cannot be allocated, registering none: Tonebird's
// constructor then sets outOfMemory, and main gives the host no plug-in.
AEffEditor* createTonebirdEditor(Tonebird* plugin);
