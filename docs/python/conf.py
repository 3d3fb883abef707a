# The Python package's reference, from its docstrings (sphinx.ext.autodoc;
# `make docs`). The package is imported from the build tree: PYTHONPATH
# names <build>/python.
project = "korvane"
author = "the korvane developers"
extensions = ["sphinx.ext.autodoc"]
autodoc_default_options = {"members": True, "undoc-members": False, "show-inheritance": True}
autodoc_member_order = "bysource"
html_theme = "alabaster"
exclude_patterns = ["_build"]
nitpicky = False


# The package's docstrings are plain text, written to be read with help():
# formulas such as |x| and D_1 are not reStructuredText. The reference shows
# each one as written (a literal block), so no docstring can break the build.
def _docstring_as_written(app, what, name, obj, options, lines):
    if not lines:
        return
    body = ["    " + line if line.strip() else "" for line in lines]
    lines[:] = ["::", ""] + body + [""]


def setup(app):
    app.connect("autodoc-process-docstring", _docstring_as_written)
