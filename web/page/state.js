// What the page's parts share: its configuration (config.json over these defaults) and where the
// run stands.
export const config = { row_limit: null, collect: '', fullscreen: true, pointer_lock: true };

export const state = {
  started: false, // the click or key that begins has come
  running: false, // the program takes the subject's input (from that click to its end)
};
