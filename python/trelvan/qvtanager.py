"""Classic fingerprints of the trelvan family. The classic fingerprint class arrives with
the classic fingerprint bindings; until then this module only reserves the name."""


class QvFingerPrint:
    """A classic fingerprint (not available in this build yet)."""

    def __init__(self, *args, **kwargs):
        raise NotImplementedError("classic fingerprints are not available in this build yet")
