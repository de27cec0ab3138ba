"""gemmi side of the CCP4 cross-check.

usage: ccp4_gemmi_reference.py make DIR PDB...   write gemmi maps of the model densities
       ccp4_gemmi_reference.py check MAP RAW     read our map with gemmi and compare
'make' writes DIR/NAME.ccp4 (gemmi's map), DIR/NAME.f32 (its grid, x fastest) and prints
"NAME nu nv nw a b c alpha beta gamma spacegroup" per structure. 'check' prints the header
words it read and exits 1 when the data differ from RAW (float32, x fastest).
"""
import os
import sys

import numpy as np

import gemmi

if sys.argv[1] == "make":
    out = sys.argv[2]
    for path in sys.argv[3:]:
        name = os.path.splitext(os.path.basename(path))[0]
        st = gemmi.read_structure(path)
        st.setup_entities()
        dc = gemmi.DensityCalculatorX()
        dc.d_min = 2.0
        dc.grid.setup_from(st, 1.0)
        dc.put_model_density_on_grid(st[0])
        m = gemmi.Ccp4Map()
        m.grid = dc.grid
        m.update_ccp4_header(2, True)
        m.write_ccp4_map(os.path.join(out, name + ".ccp4"))
        arr = np.array(dc.grid, copy=False)
        arr.flatten(order="F").astype("<f4").tofile(os.path.join(out, name + ".f32"))
        c = dc.grid.unit_cell
        print(name, *arr.shape, c.a, c.b, c.c, c.alpha, c.beta, c.gamma,
              dc.grid.spacegroup.number)
else:
    m = gemmi.read_ccp4_map(sys.argv[2])
    words = [m.header_i32(n) for n in range(1, 11)] + [m.header_float(n) for n in range(11, 17)]
    words += [m.header_i32(n) for n in (17, 18, 19)]
    words += [m.header_float(n) for n in (20, 21, 22)] + [m.header_i32(23)]
    print("header", *words, m.header_str(53, 4).strip(), m.header_float(55))
    data = np.array(m.grid, copy=False).flatten(order="F")
    raw = np.fromfile(sys.argv[3], dtype="<f4")
    same = data.shape == raw.shape and np.array_equal(data.view(np.uint32), raw.view(np.uint32))
    print("data", data.size, "equal" if same else "different")
    sys.exit(0 if same else 1)
