// RDKit's Atom Pair and Topological Torsions fingerprints from its npm build (MinimalLib), for
// the cross-check of iodine molecules and Atom Pair chirality.
//
// Usage: node atom_pair_torsions_rdkit_js_reference.js RDKIT_PACKAGE_DIR INPUT.tsv OUTPUT.tsv
// Input lines are "key<TAB>smiles". Output lines are "key<TAB>check<TAB>on bits", the bits
// ascending and joined by ","; the check is "-" for a molecule the library refuses. The first
// line is "version<TAB>version<TAB>" and the library's version. Molecules are read with the
// library's current stereo perception, whose R/S labels follow the CIP rules. Only molecules
// with stereo marks ("iso-" keys) get the chirality checks.
'use strict';

const fs = require('fs');

const { loadRDKit, onBits, run } = require('./rdkit_js_reference_util.js');

const checks = {
  'ap-bits': ['atom_pair', { nBits: 2048, useCountSimulation: false }],
  'ap-sim': ['atom_pair', { nBits: 2048, useCountSimulation: true }],
  'ap-sim-1021': ['atom_pair', { nBits: 1021, useCountSimulation: true }],
  'ap-bits-2-5': ['atom_pair', { nBits: 4096, useCountSimulation: false, minLength: 2, maxLength: 5 }],
  'tt-bits': ['topological_torsion', { nBits: 2048, useCountSimulation: false }],
  'tt-sim': ['topological_torsion', { nBits: 2048, useCountSimulation: true }],
  'tt-bits-3': ['topological_torsion', { nBits: 4096, useCountSimulation: false, torsionAtomCount: 3 }],
  'tt-bits-6': ['topological_torsion', { nBits: 4096, useCountSimulation: false, torsionAtomCount: 6 }],
};
const chiralChecks = {
  'ap-chiral-bits': ['atom_pair', { nBits: 2048, useCountSimulation: false, useChirality: true }],
  'ap-chiral-sim': ['atom_pair', { nBits: 2048, useCountSimulation: true, useChirality: true }],
  'ap-chiral-bits-1-3': ['atom_pair', { nBits: 4096, useCountSimulation: false, useChirality: true, maxLength: 3 }],
  'tt-chiral-bits': ['topological_torsion', { nBits: 2048, useCountSimulation: false, useChirality: true }],
};

async function main() {
  const [packageDir, input, output] = process.argv.slice(2);
  const RDKit = await loadRDKit(packageDir);
  RDKit.use_legacy_stereo_perception(false);
  const lines = [`version\tversion\t${RDKit.version()}`];
  for (const line of fs.readFileSync(input, 'utf8').split('\n')) {
    const [key, smiles] = line.split('\t');
    if (!smiles) continue;
    const mol = RDKit.get_mol(smiles);
    if (mol === null) {
      lines.push(`${key}\t-\t`);
      continue;
    }
    const set = key.startsWith('iso-') ? { ...checks, ...chiralChecks } : checks;
    for (const [name, [kind, options]] of Object.entries(set)) {
      const fp = kind === 'atom_pair' ? mol.get_atom_pair_fp(JSON.stringify(options))
                                      : mol.get_topological_torsion_fp(JSON.stringify(options));
      lines.push(`${key}\t${name}\t${onBits(fp)}`);
    }
    mol.delete();
  }
  fs.writeFileSync(output, lines.join('\n') + '\n');
}

run(main);
