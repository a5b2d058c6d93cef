"""Checks trevalon-scan --json documents against the JSON Schema the package installs.

Usage: validate_documents.py SCHEMA DOCUMENT...   Exit status 1 and one line per fault when any
document does not validate (or the schema itself is not a valid draft-07 schema)."""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    faults = 0
    for path in sys.argv[2:]:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        error = jsonschema.exceptions.best_match(validator.iter_errors(document))
        if error is not None:
            faults += 1
            where = "/".join(str(p) for p in error.absolute_path) or "(top)"
            print(f"{path}: {where}: {error.message}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
