"""Q32PCX's front ends for Python. `import q32pcx.pillow` gives Pillow PCX and DCX files
read and written through the Q32PCX module."""
