// changed: names become text one way. File names reach the browser's file systems (and node's) as JavaScript strings. A name's bytes that
// are valid UTF-8 are taken as those characters; every byte that is not part of valid UTF-8 becomes
// "%" and its two upper-case hex digits, so that no two such names meet in one file (emscripten's own
// decoding would read past such a byte or turn it into U+FFFD). Set before main (--pre-js, preRun).
Module.preRun = (Module.preRun || []).concat([function () { SYSCALLS.getStr = pathText; }]);
function pathText(ptr) {
  var end = ptr;
  while (HEAPU8[end]) ++end;
  var bytes = HEAPU8.subarray(ptr, end), out = '', i = 0;
  var hex = function(b) { return '%' + (b < 16 ? '0' : '') + b.toString(16).toUpperCase(); };
  while (i < bytes.length) {
    var b = bytes[i], need = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    var ok = need >= 0 && i + need < bytes.length;
    for (var k = 1; ok && k <= need; ++k) ok = (bytes[i + k] & 0xC0) == 0x80;
    if (ok && need == 2) ok = !(b == 0xE0 && bytes[i + 1] < 0xA0) && !(b == 0xED && bytes[i + 1] >= 0xA0);
    if (ok && need == 3) ok = !(b == 0xF0 && bytes[i + 1] < 0x90) && !(b == 0xF4 && bytes[i + 1] >= 0x90);
    if (!ok) {
      out += hex(b);
      ++i;
      continue;
    }
    out += UTF8ArrayToString(bytes, i, need + 1);
    i += need + 1;
  }
  return out;
}
