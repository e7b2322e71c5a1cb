// The picture: the program's 640x400 screen in the canvas at a scale that fits the page, full
// screen, and the on-screen keyboard's place beside or below it.
export const W = 640;
export const H = 400;
export const canvas = document.getElementById('screen');
export const stage = document.getElementById('stage');
export const keyboardBox = document.getElementById('keyboard');
const context = canvas.getContext('2d', { alpha: false });
const bar = document.getElementById('bar');

// changed: the on-screen keyboard stands beside the picture where that leaves it larger than under
// it (a phone held sideways), so the question stays readable (under it, it was 173x108 at scale 0.27).
const besideWidth = () => Math.min(0.4 * window.innerWidth, 400);

// The picture at the largest whole scale of device pixels that fits while that is at least 640x400
// CSS pixels; on a smaller page (a phone) scaled to fit, as the window is on a small display.
let scale = 1;
let onResize = () => {};
export const fit = () => {
  const ratio = window.devicePixelRatio || 1;
  const shown = keyboardBox.style.display === 'flex';
  const full = !!document.fullscreenElement;
  const margin = full ? 0 : 16;
  const roomW = window.innerWidth - margin;
  const roomH = window.innerHeight - margin - (full || bar.hidden ? 0 : bar.offsetHeight);
  const keyboardH = shown ? keyboardBox.offsetHeight : 0;
  const beside =
    shown && Math.min((roomW - besideWidth()) / W, roomH / H) > Math.min(roomW / W, (roomH - keyboardH) / H);
  stage.classList.toggle('beside', beside);
  keyboardBox.style.width = beside ? besideWidth() + 'px' : '';
  const freeW = roomW - (beside ? besideWidth() : 0);
  const freeH = roomH - (shown && !beside ? keyboardH : 0);
  const whole = Math.floor(Math.min((freeW * ratio) / W, (freeH * ratio) / H));
  const next = whole / ratio >= 1 ? whole / ratio : Math.min(freeW / W, freeH / H);
  canvas.style.width = W * next + 'px';
  canvas.style.height = H * next + 'px';
  if (next !== scale) {
    scale = next;
    onResize();
  }
};
window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);

// Called with no argument after each change of the picture's size or scale.
export const whenResized = (callback) => {
  onResize = callback;
};

export const describe = () => ({
  width: Math.round(W * scale),
  height: Math.round(H * scale),
  scale: scale >= 1 ? Math.round(scale * 1000) / 1000 : scale,
});

export const draw = (heap, x, y, w, h) => {
  const image = new ImageData(new Uint8ClampedArray(heap.buffer, heap.byteOffset, W * H * 4), W, H);
  context.putImageData(image, 0, 0, x, y, w, h);
};

// The page point's screen pixel, at the picture's scale.
export const screenPoint = (e) => {
  const r = canvas.getBoundingClientRect();
  return [Math.floor(((e.clientX - r.left) * W) / r.width), Math.floor(((e.clientY - r.top) * H) / r.height)];
};

export const fullScreen = (on) => {
  if (on && !document.fullscreenElement && stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
};
