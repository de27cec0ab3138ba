"""Builds the Python classes of an extension module from its method table.

The flat functions follow fixed names: new_<C> makes a value, delete_<C> destroys it,
<C>_swigregister and <C>_swiginit tie a class to it, <C>_<field>_get and <C>_<field>_set
are a field, and every other <C>_<Name> is a method taking the object first. A class is
made for every <C>_swigregister, so users write MorganOptions() and options.radius rather
than new_MorganOptions() and MorganOptions_radius_get(options).

What the names cannot say is given by the caller: which functions are static methods, and
which classes derive from which.
"""

_SPECIAL = ("_swigregister", "_swiginit")
# What the runtime stores on an instance itself: the wrapped object and the owner a view
# keeps alive.
_INSTANCE_ATTRIBUTES = frozenset(("this", "__swig_container"))


def _thisown(self):
    return self.this.own()


def _set_thisown(self, value):
    self.this.own(value)


def _repr(self):
    return "<%s.%s; proxy of %r >" % (self.__class__.__module__, self.__class__.__name__, self.this)


def _copy(self):
    """A new object owning a copy of the value (the native copy)."""
    return type(self).__swig_copy__(self)


def _deepcopy(self, memo):
    """The same as copy.copy: a native value holds no Python objects to copy further."""
    return type(self).__swig_copy__(self)


def _closed_setattr(module_name):
    """A __setattr__ that refuses names the class does not define, so a misspelt option
    field fails instead of being stored beside the real one. Subclasses made outside the
    module (whose __module__ differs) keep Python's usual freedom."""

    def __setattr__(self, name, value):
        cls = type(self)
        if (name not in _INSTANCE_ATTRIBUTES and cls.__module__ == module_name
                and not hasattr(cls, name)):
            raise AttributeError("'%s' object has no attribute '%s'" % (cls.__name__, name),
                                 name=name, obj=self)
        object.__setattr__(self, name, value)

    return __setattr__


def _method(function):
    def call(self, *args):
        return function(self, *args)

    call.__name__ = function.__name__
    call.__doc__ = function.__doc__
    return call


def _unary(function):
    def call(self):
        return function(self)

    call.__name__ = function.__name__
    call.__doc__ = function.__doc__
    return call


def _static(function):
    def call(*args):
        return function(*args)

    call.__name__ = function.__name__
    call.__doc__ = function.__doc__
    return staticmethod(call)


def _constructor(module, name):
    new = getattr(module, "new_" + name, None)
    init = getattr(module, name + "_swiginit", None)  # classes without a constructor have none
    if new is None:
        def __init__(self, *args, **kwargs):
            raise AttributeError("No constructor defined")
    else:
        def __init__(self, *args):
            init(self, new(*args))
        __init__.__doc__ = new.__doc__
    return __init__


def class_names(module):
    """The classes of a module: every <C> that has a <C>_swigregister."""
    return sorted(n[: -len("_swigregister")] for n in dir(module) if n.endswith("_swigregister"))


def module_functions(module):
    """The functions of a module that belong to no class, by name."""
    names = class_names(module)
    functions = {}
    for function_name in dir(module):
        if function_name.startswith(("new_", "delete_", "__")) or function_name.endswith(_SPECIAL):
            continue
        if any(function_name.startswith(name + "_") for name in names):
            continue
        value = getattr(module, function_name)
        if callable(value) and not isinstance(value, type):
            functions[function_name] = value
    return functions


def build_classes(module, static=None, bases=None, public_module=None, docs=None):
    """The proxy classes of a module, by name.

    static maps a class name to the names of its static methods; bases maps a class name
    to the names of its base classes (which must be classes of the same module).
    public_module is the __module__ the classes report; docs maps a class name to its
    docstring.
    """
    static = static or {}
    bases = bases or {}
    docs = docs or {}
    names = class_names(module)
    # The longest class name that prefixes a function owns it: "_NativeQvFPBatch_Append"
    # belongs to _NativeQvFPBatch, not to _NativeQvFP.
    by_length = sorted(names, key=len, reverse=True)
    members = {name: {} for name in names}
    for function_name in dir(module):
        if function_name.startswith(("new_", "delete_")) or function_name.endswith(_SPECIAL):
            continue
        for name in by_length:
            if function_name.startswith(name + "_"):
                members[name][function_name[len(name) + 1:]] = getattr(module, function_name)
                break

    classes = {}
    setattr_ = _closed_setattr(public_module or module.__name__)
    for name in sorted(names, key=lambda n: _depth(n, bases)):
        attrs = {
            "__init__": _constructor(module, name),
            "__repr__": _repr,
            "__copy__": _copy,
            "__deepcopy__": _deepcopy,
            "__setattr__": setattr_,
            "thisown": property(_thisown, _set_thisown, doc="True when deleting the object frees the value"),
            "__module__": public_module or module.__name__,
            "__doc__": docs.get(name),
        }
        destroy = getattr(module, "delete_" + name, None)
        if destroy is not None:
            attrs["__swig_destroy__"] = destroy
        own = members[name]
        for member, function in own.items():
            if member.endswith("_get"):
                field = member[: -len("_get")]
                setter = own.get(field + "_set")
                attrs[field] = property(function, setter)
            elif member.endswith("_set") and member[: -len("_set")] + "_get" in own:
                continue
            elif member == "__next__":
                attrs[member] = _unary(function)  # once per item: no argument packing
            elif member in static.get(name, ()):
                attrs[member] = _static(function)
            else:
                attrs[member] = _method(function)
        _add_iteration(attrs)
        parents = tuple(classes[b] for b in bases.get(name, ())) or (object,)
        cls = type(name, parents, attrs)
        getattr(module, name + "_swigregister")(cls)
        classes[name] = cls
    return classes


def add_comparisons(classes, names, module):
    """Gives the named classes (those present) value equality through module.__eq__ and
    module.__ne__, which answer NotImplemented for anything but two values of one type, so
    Python then falls back to identity. Values that compare by content are mutable, so they
    are not hashable."""
    equal, unequal = module.__eq__, module.__ne__

    def __eq__(self, other):
        return equal(self, other)

    def __ne__(self, other):
        return unequal(self, other)

    for name in names:
        cls = classes.get(name)
        if cls is not None:
            cls.__eq__, cls.__ne__, cls.__hash__ = __eq__, __ne__, None


def _iterate_self(self):
    return self


def _add_iteration(attrs):
    """The iteration protocol from the names: a class with an iterator method iterates
    through it, and an iterator class (one with __next__) is its own iterator."""
    if "__iter__" in attrs:
        return
    if "__next__" in attrs:
        attrs["__iter__"] = _iterate_self
    elif "iterator" in attrs:
        iterator = attrs["iterator"]

        def __iter__(self):
            return iterator(self)

        attrs["__iter__"] = __iter__


def _depth(name, bases):
    parents = bases.get(name, ())
    return 1 + max((_depth(p, bases) for p in parents), default=0)
