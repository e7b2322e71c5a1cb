// Under node (--pre-js of digisum-node.js): the program sees the process's environment, as a native
// one does (DIGISUM_DATA, DIGISUM_FONT); emscripten would give it only a few made-up variables.
Module.preRun = (Module.preRun || []).concat([function () { Object.assign(ENV, process.env); }]);
