// The page: the editor, the program menu, the keyboards and MIDI input around
// the instrument's audio worklet, which starts with the start button (a
// browser starts sound only after a gesture).
import { EditorView } from './editor-view.js';
import { buildKeyboard, noteName } from './keyboard.js';
import { connectMidi } from './midi-input.js';
import { createTonebirdNode, loadTonebirdModule } from './tonebird-node.js';

const $ = (id) => document.getElementById(id);
const status = (text) => { $('status').textContent = text; };

async function main() {
  const module = await loadTonebirdModule();
  let audio = null;  // the worklet's node, once started

  const showParameter = (index) => {
    const { name, display, label } = editor.parameterText(index);
    $('parameter').textContent = `${name}: ${display}${label ? ` ${label}` : ''}`;
    $('parameter').dataset.index = String(index);
  };
  const editor = new EditorView(module, $('editor'), {
    onAutomate: (index, value) => {
      if (audio) audio.send({ type: 'parameter', index, value });
      showParameter(index);
    },
  });

  const menu = $('program');
  editor.programNames().forEach((name, index) => menu.add(new Option(`${index + 1}. ${name}`, String(index))));
  menu.value = String(editor.currentProgram());
  menu.addEventListener('change', () => {
    const index = Number(menu.value);
    if (audio) {
      audio.send({ type: 'program', index });  // the worklet answers with its program
    } else {
      editor.showProgram(index, []);
    }
  });
  const programChanged = (index, parameters) => {
    editor.showProgram(index, parameters);
    menu.value = String(index);
  };

  const send = (data) => { if (audio) audio.midi(data); };
  buildKeyboard($('keyboard'), {
    noteOn: (note) => {
      send([0x90, note, 100]);
      if (!audio) status(`Sound is off: press “Start sound” to hear ${noteName(note)}.`);
    },
    noteOff: (note) => send([0x80, note, 0]),
  });
  connectMidi(send, (text) => { $('midi').textContent = text; });

  $('start').addEventListener('click', async () => {
    if (audio) return;
    $('start').disabled = true;
    try {
      const context = new AudioContext({ latencyHint: 'interactive' });
      const parameters = Object.fromEntries(editor.parameters().map((value, i) => [i, value]));
      audio = await createTonebirdNode(context, module, { program: editor.currentProgram(), parameters });
      audio.onMessage((message) => {
        if (message.type === 'program') programChanged(message.index, message.parameters);
      });
      audio.node.connect(context.destination);
      await context.resume();
      window.tonebird.context = context;
      window.tonebird.audio = audio;
      $('start').textContent = 'Sound on';
      status(`Sound on at ${context.sampleRate} Hz.`);
    } catch (error) {
      audio = null;
      $('start').disabled = false;
      status(`Sound could not start: ${error.message}`);
      console.error(error);
    }
  });

  window.tonebird = { module, editor, context: null, audio: null, createTonebirdNode };
  document.body.dataset.ready = 'true';
}

main().catch((error) => {
  status(`The instrument could not load: ${error.message}`);
  console.error(error);
});
