// RDKit's InChIs and InChIKeys from its npm build (MinimalLib, with its own bundled InChI
// library), for the InChI cross-check.
//
// Usage: node inchi_rdkit_js_reference.js RDKIT_PACKAGE_DIR OUTPUT.tsv LABEL=FILE...
// FILE is a SMILES list (.smi, the first field of each line) or an SD file (.sdf, every
// record read with its hydrogens). Output lines are "label<TAB>number<TAB>InChI<TAB>key",
// numbers from 1, "-" for a molecule the library refuses.
'use strict';

const fs = require('fs');
const path = require('path');

function records(file) {
  const text = fs.readFileSync(file, 'utf8');
  if (file.endsWith('.smi')) return text.split('\n').filter((l) => l.length).map((l) => l.split(/\s/)[0]);
  return text.split(/^\$\$\$\$\r?\n/m).filter((block) => block.trim().length);
}

async function main() {
  const [packageDir, output, ...inputs] = process.argv.slice(2);
  const RDKit = await require(path.join(packageDir, 'dist', 'RDKit_minimal.js'))();
  const lines = [];
  for (const input of inputs) {
    const [label, file] = input.split(/=(.*)/s);
    const details = file.endsWith('.smi') ? '{}' : JSON.stringify({ removeHs: false });
    records(file).forEach((text, i) => {
      const mol = RDKit.get_mol(text, details);
      if (mol === null) {
        lines.push(`${label}\t${i + 1}\t-\t-`);
        return;
      }
      const inchi = mol.get_inchi();
      lines.push(`${label}\t${i + 1}\t${inchi || '-'}\t${inchi ? RDKit.get_inchikey_for_inchi(inchi) : '-'}`);
      mol.delete();
    });
  }
  fs.writeFileSync(output, lines.join('\n') + '\n');
}

main();
