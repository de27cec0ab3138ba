#!/usr/bin/python3
"""CDK's XLogP of every molecule of a SMILES file, as "number<TAB>value" lines ("nan" when CDK
fails). The Java driver is compiled into a temporary folder against Debian's libcdk-java.
Exits with status 2 when Java or CDK is absent.

usage: xlogp_cdk_peer.py SMILES_FILE OUTPUT_FILE
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

DRIVER = r"""
import java.io.*;
import org.openscience.cdk.aromaticity.Aromaticity;
import org.openscience.cdk.aromaticity.ElectronDonation;
import org.openscience.cdk.graph.Cycles;
import org.openscience.cdk.interfaces.IAtomContainer;
import org.openscience.cdk.qsar.descriptors.molecular.XLogPDescriptor;
import org.openscience.cdk.qsar.result.DoubleResult;
import org.openscience.cdk.silent.SilentChemObjectBuilder;
import org.openscience.cdk.smiles.SmilesParser;
import org.openscience.cdk.tools.manipulator.AtomContainerManipulator;

public class CdkXLogP {
  public static void main(String[] args) throws Exception {
    SmilesParser parser = new SmilesParser(SilentChemObjectBuilder.getInstance());
    XLogPDescriptor descriptor = new XLogPDescriptor();
    descriptor.setParameters(new Object[] {Boolean.TRUE, Boolean.TRUE});
    Aromaticity aromaticity =
        new Aromaticity(ElectronDonation.daylight(), Cycles.or(Cycles.all(), Cycles.all(6)));
    try (BufferedReader in = new BufferedReader(new FileReader(args[0]));
         PrintWriter out = new PrintWriter(new FileWriter(args[1]))) {
      String line;
      int number = 0;
      while ((line = in.readLine()) != null) {
        ++number;
        String value = "nan";
        try {
          IAtomContainer mol = parser.parseSmiles(line.trim().split("\\s+")[0]);
          AtomContainerManipulator.percieveAtomTypesAndConfigureAtoms(mol);
          AtomContainerManipulator.convertImplicitToExplicitHydrogens(mol);
          aromaticity.apply(mol);
          value = Double.toString(((DoubleResult) descriptor.calculate(mol).getValue()).doubleValue());
        } catch (Exception e) {
          // left as nan
        }
        out.println(number + "\t" + value);
      }
    }
  }
}
"""


def classpath():
    jars = [j for j in glob.glob("/usr/share/java/cdk-*.jar")
            if not j.endswith("-2.8.jar") and "slf4j" not in j]
    for name in ("vecmath", "guava", "beam-core", "beam-func", "log4j-api", "log4j-core",
                 "log4j-1.2-api", "slf4j-api"):
        path = "/usr/share/java/%s.jar" % name
        if os.path.exists(path):
            jars.append(path)
    return jars


def main():
    jars = classpath()
    if not jars or shutil.which("javac") is None or shutil.which("java") is None:
        sys.exit(2)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "CdkXLogP.java"), "w") as source:
            source.write(DRIVER)
        cp = ":".join(jars)
        subprocess.run(["javac", "-cp", cp, "-d", work, os.path.join(work, "CdkXLogP.java")],
                       check=True, capture_output=True)
        subprocess.run(["java", "-cp", cp + ":" + work, "CdkXLogP", sys.argv[1], sys.argv[2]],
                       check=True, capture_output=True)


if __name__ == "__main__":
    main()
