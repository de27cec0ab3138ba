"""One line on what each class built from the native module is, for help(); the classes that
the package wraps again (QvFP, the batches, DescriptorSet, Metric, ...) carry their own."""

_VECTOR = ("A list of %s held by the library, made from any iterable of them; indexing, slices, "
           "len() and iteration work as on a Python list.")

CLASS_DOCS = {
    "AtomPairGenerationProfile": "Seconds spent in each stage of one profiled Atom Pair "
                                 "generation, with the atom, pair and on-bit counts.",
    "AtomPairOptions": "Options of Atom Pair fingerprints; each field names the RDKit argument it "
                       "stands for.",
    "BatchKernelOptions": "How many threads a batch kernel may use and how many indices each "
                          "takes at a time.",
    "CountedIntegerKeyValues": "Integer keys, each with its count.",
    "CountedStringKeyValues": "Text keys, each with its count.",
    "DescriptorColumnStatistics": "Mean, sample variance, minimum, maximum and present count of "
                                  "each numeric column.",
    "DescriptorCovariance": "The covariance matrix of numeric columns over their complete rows.",
    "DescriptorDefinition": "One column of a descriptor schema: its name, value kind, group, "
                            "provenance, units, prerequisites and shape.",
    "DescriptorInverseCovariance": "The pseudo-inverse of a covariance matrix, with its rank.",
    "DescriptorNumericMatrix": "Numeric descriptor columns as a row-major matrix of values with "
                               "their validity.",
    "DescriptorNumericOptions": "The columns a numeric distance or statistic reads and what it "
                                "does with missing values.",
    "DescriptorSchema": "The ordered, immutable column definitions of descriptor rows and "
                        "batches.",
    "DescriptorSchemaBuilder": "Collects column definitions and builds schemas of them.",
    "DescriptorSelection": "Columns chosen by names, by group or by indices, resolved against a "
                           "schema when used.",
    "DescriptorSetBuilder": "Fills a descriptor row of a schema one value at a time.",
    "DescriptorSetVector": _VECTOR % "descriptor rows (DescriptorSet)",
    "DescriptorShape": "The dimensions of a matrix value.",
    "DescriptorSource": "A descriptor source of any kind, as a source entry holds it.",
    "DescriptorSourceEntry": "A descriptor source with an optional selection of its columns, "
                             "for a calculator.",
    "DescriptorSourceEntryVector": _VECTOR % "descriptor source entries",
    "DescriptorSpec": "What the keys of a key/count descriptor row are: their value type and "
                      "their source.",
    "DescriptorValue": "One typed descriptor value, made by the static factories.",
    "DoubleVector": _VECTOR % "float64 values",
    "FingerprintSpec": "The size, value type and provenance of a fingerprint.",
    "Int64Vector": _VECTOR % "signed 64-bit integers",
    "MordredDescriptorSource": "The Mordred-compatible descriptor source (1,826 columns).",
    "MorganCountFingerprintResult": "A counted Morgan fingerprint with the environments behind "
                                    "its bits.",
    "MorganFingerprintResult": "A dense Morgan fingerprint with the environments behind its "
                               "bits.",
    "MorganGenerationProfile": "Seconds spent in each stage of one profiled Morgan generation, "
                               "with the atom, bond, environment and on-bit counts.",
    "MorganOptions": "Options of Morgan fingerprints; each field names the RDKit argument it "
                     "stands for.",
    "MorganSparseCountFingerprintResult": "An unfolded counted Morgan fingerprint with the "
                                          "environments behind its bits.",
    "MorganSparseFingerprintResult": "An unfolded Morgan fingerprint with the environments "
                                     "behind its bits.",
    "QvFPAnnotationSet": "Text labels of fingerprint bits.",
    "QvFPBitEnvironment": "The atom-centred environment behind a fingerprint bit: its centre "
                          "atom and radius.",
    "QvFPCountVector": _VECTOR % "counted fingerprints (QvFPCount)",
    "QvFPMappingSet": "The atoms and environments behind the bits of one or more fingerprints.",
    "QvFPSparseVector": _VECTOR % "sparse fingerprints (QvFPSparse)",
    "QvFPVector": _VECTOR % "dense fingerprints (QvFP)",
    "RDKitDescriptorSource": "The RDKit-compatible descriptor source (213 columns).",
    "StringVector": _VECTOR % "texts",
    "SwigPyIterator": "A position in one of the sequence classes, moved by incr, decr and "
                      "advance; iterating it gives the items from there on.",
    "TopologicalTorsionsOptions": "Options of Topological Torsions fingerprints; each field "
                                  "names the RDKit argument it stands for.",
    "TrelvanPropertyDescriptorSource": "The property descriptor source: TPSA, hydrogen-bond "
                                       "counts, XLogP, aromatic rings, Fsp3, rotatable bonds.",
    "UInt32Vector": _VECTOR % "unsigned 32-bit integers",
    "UInt64Vector": _VECTOR % "unsigned 64-bit integers",
    "UInt8Vector": _VECTOR % "unsigned bytes",
}
