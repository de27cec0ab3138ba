#!/usr/bin/env python3
"""Fails when a library folder includes a project header of a folder it does not declare.

The layers file has one line a library folder: the folder, a colon, the folders its
qv_library call (or qv_uses) names under USES. Every quoted #include of the folder's sources
and headers must name the folder itself or a declared one, and the declared graph must have
no cycle, so the layers stay a strict order.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = ('.h', '.cpp', '.inc')


def read_layers(path):
    layers = {}
    with open(path) as f:
        for line in f:
            if ':' not in line:
                continue
            folder, uses = line.split(':', 1)
            layers[folder.strip()] = uses.split()
    return layers


def owner(path, folders):
    """The declared folder holding path, the longest match; None outside every one."""
    best = None
    for folder in folders:
        if (path == folder or path.startswith(folder + '/')) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def include_errors(root, layers):
    top_dirs = {entry for entry in os.listdir(root) if os.path.isdir(os.path.join(root, entry))}
    errors = []
    for folder, uses in sorted(layers.items()):
        allowed = set(uses) | {folder}
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                file_path = os.path.join(dirpath, name)
                rel = os.path.relpath(file_path, root).replace(os.sep, '/')
                if owner(rel, layers) != folder:
                    continue  # a nested library checks its own files
                with open(file_path, errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        if os.path.exists(os.path.join(dirpath, target)):
                            target = os.path.relpath(os.path.join(dirpath, target), root).replace(os.sep, '/')
                        elif target.split('/', 1)[0] not in top_dirs:
                            continue  # a third-party header
                        target_folder = owner(target, layers)
                        if target_folder is None:
                            errors.append(f'{rel}:{number}: includes "{match.group(1)}", outside every library folder')
                        elif target_folder not in allowed:
                            errors.append(f'{rel}:{number}: includes "{match.group(1)}" of {target_folder}, '
                                          f'which {folder} does not declare under USES')
    return errors


def cycle_errors(layers):
    errors = []
    state = {}  # 1 while on the walk, 2 when done

    def visit(folder, path):
        state[folder] = 1
        for used in layers.get(folder, []):
            if used not in layers:
                errors.append(f'{folder} declares {used}, which is no library folder')
            elif state.get(used) == 1:
                cycle = path[path.index(used):] + [used]
                errors.append('declared layers form a cycle: ' + ' -> '.join(cycle))
            elif used not in state:
                visit(used, path + [used])
        state[folder] = 2

    for folder in sorted(layers):
        if folder not in state:
            visit(folder, [folder])
    return errors


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: check_layers.py SOURCE_ROOT LAYERS_FILE')
    root, layers_file = sys.argv[1], sys.argv[2]
    layers = read_layers(layers_file)
    errors = cycle_errors(layers) + include_errors(root, layers)
    for error in errors:
        print(error)
    if errors:
        sys.exit(1)
    print(f'{len(layers)} library folders include only what they declare')


if __name__ == '__main__':
    main()
