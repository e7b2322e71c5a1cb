// Tones: one square oscillator, switched on and off on the output clock at the moment the program
// switched the beeper, plus a fixed lead, so each tone starts and ends on its own sample.
// changed: a tone sounds this long after its switch, on the output clock, so that it starts on its own
// sample and lasts exactly its length; with 30 ms it came late.
export const toneLeadS = 0.06;
const amplitude = 0.12;
let audio = null;
let oscillator = null;
let gain = null;
export const tones = []; // for the bench: [model's ms, on, hz, context time scheduled]

// In the click or key that begins: a browser lets sound start only in the subject's gesture.
export const startAudio = () => {
  try {
    audio = new (window.AudioContext || window.webkitAudioContext)({ latencyHint: 'interactive' });
    oscillator = audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = 2000;
    gain = audio.createGain();
    gain.gain.value = 0;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start();
    if (audio.state !== 'running') audio.resume().catch(() => {});
  } catch (e) {
    audio = null;
  }
};

const outputTime = (at) => {
  const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : {};
  let t = stamp.performanceTime ? stamp.contextTime + (at - stamp.performanceTime) / 1000 : audio.currentTime;
  t += toneLeadS;
  return Math.max(t, audio.currentTime);
};

export const sound = (on, hz, at) => {
  if (!audio) return;
  const t = outputTime(at);
  if (on) oscillator.frequency.setValueAtTime(hz, t);
  gain.gain.setValueAtTime(on ? amplitude : 0, t);
  tones.push([at, on, hz, t]);
};

export const silence = () => {
  if (audio) gain.gain.cancelScheduledValues(0);
};

export const soundName = () => (audio ? `WebAudio ${audio.sampleRate} Hz` : '');

export const audioStats = () => ({
  audioTimes: audio && audio.getOutputTimestamp ? audio.getOutputTimestamp() : null,
  baseLatency: audio ? audio.baseLatency : null,
  outputLatency: audio ? audio.outputLatency : null,
});
