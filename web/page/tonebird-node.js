// The instrument as a node of a Web Audio graph: its audio worklet
// (tonebird-processor.js) with a plug-in instance of the module, for a live
// AudioContext or an OfflineAudioContext alike.
const processorUrl = new URL('./tonebird-processor.js', import.meta.url);
const added = new WeakMap();
// The bytes each loaded module was compiled from, for browsers that cannot
// hand a compiled module to an audio worklet.
const moduleBytes = new WeakMap();

// Answers the node once its instance is ready, with `ready` (the programs,
// the program and its parameters). options: program (index) and parameters
// ({index: value}) set before the instance is switched on; events (an
// Int32Array of frame, status, data1, data2 quadruples) played from the
// start; watchMemory (quanta) to report the memory over, from the first.
export async function createTonebirdNode(context, module, options = {}) {
  if (!added.has(context)) added.set(context, context.audioWorklet.addModule(processorUrl));
  await added.get(context);
  const settings = {
    program: options.program, parameters: options.parameters || {},
    events: options.events, watchMemory: options.watchMemory,
  };
  const makeNode = (code) => new AudioWorkletNode(context, 'tonebird', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: { ...code, ...settings },
  });
  let node;
  try {
    node = makeNode({ module });
  } catch (error) {
    if (error.name !== 'DataCloneError' || !moduleBytes.has(module)) throw error;
    node = makeNode({ wasm: moduleBytes.get(module) });  // compiled again in the worklet
  }
  const ready = await new Promise((resolve, reject) => {
    node.port.onmessage = (event) => {
      if (event.data.type === 'ready') resolve(event.data);
      if (event.data.type === 'error') reject(new Error(event.data.message));
    };
    node.onprocessorerror = () => reject(new Error("the instrument's worklet failed"));
  });
  const waiting = new Map();
  let nextId = 1;
  const listeners = [];
  node.port.onmessage = (event) => {
    const message = event.data;
    if (message.id !== undefined && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
      return;
    }
    for (const listener of listeners) listener(message);
  };
  const ask = (message) => new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    node.port.postMessage({ ...message, id });
  });
  return {
    node,
    ready,
    send: (message) => node.port.postMessage(message),
    midi: (data) => node.port.postMessage({ type: 'midi', data }),
    onMessage: (listener) => listeners.push(listener),
    // The next `frames` samples of the output (left channel).
    record: async (frames) => (await ask({ type: 'record', frames })).samples,
    // Memory of the instance now and after `quanta` quanta.
    watchMemory: (quanta) => ask({ type: 'memory', quanta }),
    state: () => ask({ type: 'state' }),
  };
}

export async function loadTonebirdModule(url = new URL('./tonebird.wasm', import.meta.url)) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  const bytes = await response.arrayBuffer();
  const module = await WebAssembly.compile(bytes);
  moduleBytes.set(module, bytes);
  return module;
}
