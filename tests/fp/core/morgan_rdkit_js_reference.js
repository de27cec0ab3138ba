// RDKit's Morgan fingerprints from its npm build (MinimalLib), for the Morgan chirality and
// redundant-environment cross-check.
//
// Usage: node morgan_rdkit_js_reference.js RDKIT_PACKAGE_DIR INPUT.tsv OUTPUT.tsv
// Input lines start "key<TAB>smiles". Output lines are "key<TAB>check<TAB>on bits", the bits
// of the 2048-bit fingerprint ascending and joined by ","; the check is "-" for a molecule the
// library refuses. The first line is "version<TAB>version<TAB>" and the library's version.
// The molecules are read with the library's current stereo perception, whose R/S and E/Z
// follow the CIP rules; the "legacy-" checks read them again with its default, legacy
// perception, whose labels the fingerprint then takes; only molecules with stereo marks are
// read twice.
'use strict';

const fs = require('fs');

const { loadRDKit, onBits, run } = require('./rdkit_js_reference_util.js');

const checks = {
  'bits-r2': { radius: 2 },
  'sim-r2': { radius: 2, useCountSimulation: true },
  'chiral-r1': { radius: 1, useChirality: true },
  'chiral-r2': { radius: 2, useChirality: true },
  'chiral-r3': { radius: 3, useChirality: true },
  'chiral-nobond-r2': { radius: 2, useChirality: true, useBondTypes: false },
  'redundant-r1': { radius: 1, includeRedundantEnvironments: true },
  'redundant-r2': { radius: 2, includeRedundantEnvironments: true },
  'redundant-r3': { radius: 3, includeRedundantEnvironments: true },
  'redundant-chiral-r2': { radius: 2, includeRedundantEnvironments: true, useChirality: true },
};
const legacyChecks = {
  'legacy-chiral-r2': { radius: 2, useChirality: true },
  'legacy-chiral-r3': { radius: 3, useChirality: true },
};

async function main() {
  const [packageDir, input, output] = process.argv.slice(2);
  const RDKit = await loadRDKit(packageDir);
  const lines = [`version\tversion\t${RDKit.version()}`];
  for (const line of fs.readFileSync(input, 'utf8').split('\n')) {
    const [key, smiles] = line.split('\t');
    if (!smiles) continue;
    const passes = /[@/\\]/.test(smiles) ? [[false, checks], [true, legacyChecks]] : [[false, checks]];
    for (const [legacy, set] of passes) {
      RDKit.use_legacy_stereo_perception(legacy);
      const mol = RDKit.get_mol(smiles);
      if (mol === null) {
        lines.push(`${key}\t-\t`);
        break;
      }
      for (const [name, options] of Object.entries(set)) {
        const fp = mol.get_morgan_fp(JSON.stringify({ nBits: 2048, ...options }));
        lines.push(`${key}\t${name}\t${onBits(fp)}`);
      }
      mol.delete();
    }
  }
  fs.writeFileSync(output, lines.join('\n') + '\n');
}

run(main);
