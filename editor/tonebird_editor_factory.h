// How the plug-in gets its editor: handed to Tonebird's constructor, which calls
// it as its last step.
#pragma once

class AEffEditor;
class Tonebird;

// Builds the TonebirdEditor of the plug-in, which registers itself as the
// plug-in's editor (the plug-in deletes it). Answers null, leaving the plug-in
// without an editor, when it cannot be allocated. Opens no window or display
// connection. Runs on the thread constructing the plug-in.
AEffEditor* createTonebirdEditor(Tonebird* plugin);
