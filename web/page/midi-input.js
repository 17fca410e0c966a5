// MIDI input through the browser's Web MIDI, where it offers it: every channel
// message (notes, the pitch wheel, controllers) of every input goes to the
// instrument. `report(text)` tells the page what is going on.
export async function connectMidi(send, report) {
  if (typeof navigator.requestMIDIAccess !== 'function') {
    report('This browser offers no MIDI input (Web MIDI): play from the keyboard.');
    return;
  }
  let access;
  try {
    access = await navigator.requestMIDIAccess();
  } catch (error) {
    report(`MIDI input is not available here (${error.name || error}): play from the keyboard.`);
    return;
  }
  const listen = () => {
    const names = [];
    for (const input of access.inputs.values()) {
      input.onmidimessage = (event) => {
        const data = event.data;
        // Channel messages only: system and real-time messages play nothing.
        if (data.length < 2 || data[0] < 0x80 || data[0] > 0xef) return;
        send([data[0], data[1], data.length > 2 ? data[2] : 0]);
      };
      names.push(input.name || 'MIDI input');
    }
    report(names.length > 0 ? `MIDI input from ${names.join(', ')}.`
                            : 'No MIDI input is connected: connect one, or play from the keyboard.');
  };
  access.onstatechange = listen;
  listen();
}
