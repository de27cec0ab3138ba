"""The trelvan family of chemistry modules, as far as the qvfp toolkit needs it."""
