// What the reference scripts over RDKit's npm build share: loading the library, reading the
// fingerprints' bit texts and ending the process on failure.
'use strict';

const path = require('path');

// The library of the package directory, initialised.
async function loadRDKit(packageDir) {
  const initRDKitModule = require(path.join(packageDir, 'dist', 'RDKit_minimal.js'));
  return initRDKitModule();
}

// "3,17,40": the positions of the '1' characters of a fingerprint's bit text.
function onBits(text) {
  const bits = [];
  for (let i = 0; i < text.length; ++i) if (text[i] === '1') bits.push(i);
  return bits.join(',');
}

// Runs the script's main; an error is printed and ends the process with status 1.
function run(main) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}

module.exports = { loadRDKit, onBits, run };
