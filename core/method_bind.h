#ifndef ZARVO_METHOD_BIND_H
#define ZARVO_METHOD_BIND_H

// Binders: the objects through which native methods are called by name.
//
// A binder knows its method's name, its argument count, the defaults of its trailing
// arguments and a few flags, and calls the method in two ways: call, with dynamic values
// converted to the native parameter types, and ptrcall, with pointers to values already
// of those types. One template below covers every fixed signature (any arity, with or
// without a result, const or not); the named families MethodBind0 ... MethodBind13 with
// their R (result) and C (const) forms are aliases of it. A method that takes the
// argument array itself is bound with MethodBindVarArg.
//
// Defaults are stored last argument first: argument i of a method with n arguments takes
// default_arguments[n - 1 - i] when the caller leaves it out, Nil when there is none.
// A call never checks the argument count: extra arguments are ignored.
//
// An argument that cannot stand for an object parameter (a value that is not an object,
// an object of a class the parameter does not accept, or an object freed meanwhile) fails
// the call with CALL_INVALID_ARGUMENT and that argument's index before the native method
// is reached, so native code never sees a wrong pointer. Nil stands for a null object.

#include <new>
#include <type_traits>
#include <utility>

#include "core/object.h"
#include "core/reference.h"

class MethodBind {
	int method_id = 0;
	uint32_t hint_flags = METHOD_FLAGS_DEFAULT;
	StringName name;
	Vector<Variant> default_arguments;
	int default_argument_count = 0;

	static int last_method_id;

	// The bytes the binder takes in the class registry's blocks; 0 for a binder of its own
	// on the heap. Set by the registry, which alone destroys such binders.
	friend class ClassDB;
	uint16_t registry_block_bytes = 0;
	// Makes the name the interning of p_text in place: one reference taken, none copied.
	void _intern_name(const char *p_text) {
		name.~StringName();
		new (&name) StringName(p_text);
	}
	// Lets go of everything the binder holds, for one whose own part holds nothing that
	// needs destroying: its storage may then be given up without the virtual destructor,
	// a call into code of its own for each of the thousands of binder types.
	void _release_held() {
		name.unref();
		if (!default_arguments.empty()) {
			default_arguments.clear();
		}
	}

protected:
	// The static name text of the class the method is bound on, when the binder has one:
	// registration finds the class through it without building a String.
	const char *instance_class_text = nullptr;

	int argument_count = 0;
	bool const_method = false;
	bool has_return = false;

	// The value argument p_arg takes when the caller leaves it out.
	const Variant &_default_argument_ref(int p_arg) const;

	// Reports a ptrcall that cannot be made; out of line to keep this header lean.
	static void _report_vararg_ptrcall();

public:
	virtual String get_instance_class_name() const = 0;
	virtual Variant call(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	// Every argument is supplied: no defaults apply.
	virtual void ptrcall(Object *p_object, const void **p_args, void *r_ret) = 0;
	virtual bool is_vararg() const { return false; }

	// Null for a binder that names its class only through get_instance_class_name.
	_FORCE_INLINE_ const char *get_instance_class_text() const { return instance_class_text; }
	_FORCE_INLINE_ const StringName &get_name() const { return name; }
	void set_name(const StringName &p_name) { name = p_name; }
	_FORCE_INLINE_ int get_argument_count() const { return argument_count; }
	_FORCE_INLINE_ int get_default_argument_count() const { return default_argument_count; }
	// Nil for an argument without a default.
	Variant get_default_argument(int p_arg) const { return _default_argument_ref(p_arg); }
	_FORCE_INLINE_ const Vector<Variant> &get_default_arguments() const { return default_arguments; }
	void set_default_arguments(const Vector<Variant> &p_defaults);
	_FORCE_INLINE_ int get_method_id() const { return method_id; }
	_FORCE_INLINE_ uint32_t get_hint_flags() const { return hint_flags; }
	void set_hint_flags(uint32_t p_flags) { hint_flags = p_flags; }
	_FORCE_INLINE_ bool has_return_value() const { return has_return; }

	MethodBind();
	virtual ~MethodBind();
	MethodBind(const MethodBind &) = delete;
	MethodBind &operator=(const MethodBind &) = delete;
};

// ---- Argument and result conversions ----

template <class T>
struct IsRefHandle : std::false_type {};
template <class U>
struct IsRefHandle<Ref<U>> : std::true_type {
	typedef U referenced;
};

template <class T>
struct IsObjectPointer : std::false_type {};
template <class U>
struct IsObjectPointer<U *> : std::is_base_of<Object, std::remove_cv_t<U>> {};

// Whether a value can stand for an argument that takes objects of class U (or null).
template <class U>
bool variant_accepts_object(const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		return true;
	}
	if (p_value.get_type() != Variant::OBJECT || p_value.is_freed_object()) {
		return false;
	}
	Object *object = p_value.get_validated_object();
	return !object || dynamic_cast<U *>(object);
}

// Whether enum T has a fixed underlying type (`enum T : int`, or any scoped enum): only
// such an enum may be list-initialised from a value of its underlying type.
template <class T, class Enable = void>
struct HasFixedUnderlyingType : std::false_type {};
template <class T>
struct HasFixedUnderlyingType<T, std::void_t<decltype(T{ std::declval<std::underlying_type_t<T>>() })>> : std::true_type {};

// Scripts pass any integer for an enum argument. Every value of a fixed underlying type is
// a value of the enum, so converting it is defined and the method sees it as given (its
// own checks report the bad ones); an enum without one holds only its enumerators' range,
// and a value outside it is undefined behaviour the optimiser may build on.
template <class T>
constexpr bool is_bindable_enum_v = !std::is_enum<T>::value || HasFixedUnderlyingType<T>::value;

// How one parameter of a bound method is filled from a dynamic value, and from a pointer.
template <class P, class Enable = void>
struct BindArg {
	typedef std::remove_cv_t<std::remove_reference_t<P>> Decayed;
	static_assert(is_bindable_enum_v<Decayed>, "an enum passed through a binding needs a fixed underlying type: declare it `enum Name : int`");

	static bool accepts(const Variant &) { return true; }
	static Variant::Type expected_type() { return Variant::NIL; }
	static Decayed from_variant(const Variant &p_value) {
		if constexpr (std::is_same<Decayed, Variant>::value) {
			return p_value;
		} else if constexpr (std::is_enum<Decayed>::value) {
			return Decayed(int64_t(p_value));
		} else if constexpr (std::is_same<Decayed, bool>::value) {
			return p_value.truth_value();
		} else if constexpr (std::is_same<Decayed, uint64_t>::value) {
			return uint64_t(p_value);
		} else if constexpr (std::is_integral<Decayed>::value) {
			return Decayed(int64_t(p_value));
		} else if constexpr (std::is_floating_point<Decayed>::value) {
			return Decayed(double(p_value));
		} else {
			return static_cast<Decayed>(p_value);
		}
	}
	static Decayed from_pointer(const void *p_arg) { return *static_cast<const Decayed *>(p_arg); }
};

template <class P>
struct BindArg<P, std::enable_if_t<IsObjectPointer<std::remove_cv_t<std::remove_reference_t<P>>>::value>> {
	typedef std::remove_cv_t<std::remove_reference_t<P>> Decayed;
	typedef std::remove_cv_t<std::remove_pointer_t<Decayed>> Class;

	static bool accepts(const Variant &p_value) { return variant_accepts_object<Class>(p_value); }
	static Variant::Type expected_type() { return Variant::OBJECT; }
	static Decayed from_variant(const Variant &p_value) { return dynamic_cast<Class *>(p_value.get_validated_object()); }
	// The pointer itself is the argument.
	static Decayed from_pointer(const void *p_arg) {
		return static_cast<Class *>(static_cast<Object *>(const_cast<void *>(p_arg)));
	}
};

template <class P>
struct BindArg<P, std::enable_if_t<IsRefHandle<std::remove_cv_t<std::remove_reference_t<P>>>::value>> {
	typedef std::remove_cv_t<std::remove_reference_t<P>> Decayed;
	typedef typename IsRefHandle<Decayed>::referenced Class;

	static bool accepts(const Variant &p_value) { return variant_accepts_object<Class>(p_value); }
	static Variant::Type expected_type() { return Variant::OBJECT; }
	static Decayed from_variant(const Variant &p_value) {
		Decayed handle;
		Class *object = dynamic_cast<Class *>(p_value.get_validated_object());
		if (object) {
			handle = Decayed(object);
		}
		return handle;
	}
	// The object pointer itself is the argument; the handle holds a count for the call.
	static Decayed from_pointer(const void *p_arg) {
		Decayed handle;
		Class *object = static_cast<Class *>(static_cast<Object *>(const_cast<void *>(p_arg)));
		if (object) {
			handle = Decayed(object);
		}
		return handle;
	}
};

template <class R>
struct BindReturn {
	static_assert(is_bindable_enum_v<std::remove_cv_t<std::remove_reference_t<R>>>, "an enum passed through a binding needs a fixed underlying type: declare it `enum Name : int`");

	static Variant to_variant(const R &p_value) {
		if constexpr (std::is_enum<R>::value) {
			return Variant(int64_t(p_value));
		} else if constexpr (IsObjectPointer<R>::value) {
			return Variant(static_cast<const Object *>(p_value));
		} else {
			return Variant(p_value);
		}
	}
	// The result slot holds a constructed value of the result's type; a handle is
	// written into a handle of Reference.
	static void to_pointer(void *r_ret, const R &p_value) {
		if constexpr (IsRefHandle<R>::value) {
			*static_cast<Ref<Reference> *>(r_ret) = p_value;
		} else {
			*static_cast<R *>(r_ret) = p_value;
		}
	}
};

// ---- The fixed-signature binder ----

template <class T, class R, bool CONST, class... P>
class MethodBindFixed : public MethodBind {
public:
	typedef std::conditional_t<CONST, R (T::*)(P...) const, R (T::*)(P...)> Method;

	// Its own part is the method alone: ending it needs only what the base holds released.
	static constexpr bool HOLDS_ONLY_THE_METHOD = std::is_trivially_destructible<Method>::value;

private:
	Method method;

	template <size_t... I>
	Variant _call(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error,
			std::index_sequence<I...>) {
		(void)p_args;
		(void)p_argcount;
		// Leaving an argument out gives its default.
		const Variant *values[sizeof...(P) + 1] = { (int(I) < p_argcount ? p_args[I] : &_default_argument_ref(int(I)))..., nullptr };
		const bool accepted[sizeof...(P) + 1] = { BindArg<P>::accepts(*values[I])..., true };
		const Variant::Type expected[sizeof...(P) + 1] = { BindArg<P>::expected_type()..., Variant::NIL };
		for (size_t i = 0; i < sizeof...(P); i++) {
			if (!accepted[i]) {
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.detail = int32_t(i);
				r_error.expected_type = expected[i];
				return Variant();
			}
		}
		T *instance = static_cast<T *>(p_object);
		if constexpr (std::is_void<R>::value) {
			(instance->*method)(BindArg<P>::from_variant(*values[I])...);
			return Variant();
		} else {
			return BindReturn<R>::to_variant((instance->*method)(BindArg<P>::from_variant(*values[I])...));
		}
	}

	template <size_t... I>
	void _ptrcall(Object *p_object, const void **p_args, void *r_ret, std::index_sequence<I...>) {
		(void)p_args;
		T *instance = static_cast<T *>(p_object);
		if constexpr (std::is_void<R>::value) {
			(void)r_ret;
			(instance->*method)(BindArg<P>::from_pointer(p_args[I])...);
		} else {
			BindReturn<std::remove_cv_t<std::remove_reference_t<R>>>::to_pointer(r_ret,
					(instance->*method)(BindArg<P>::from_pointer(p_args[I])...));
		}
	}

public:
	String get_instance_class_name() const override { return String(instance_class_text); }

	Variant call(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		return _call(p_object, p_args, p_argcount, r_error, std::index_sequence_for<P...>{});
	}

	void ptrcall(Object *p_object, const void **p_args, void *r_ret) override {
		_ptrcall(p_object, p_args, r_ret, std::index_sequence_for<P...>{});
	}

	explicit MethodBindFixed(Method p_method) :
			method(p_method) {
		instance_class_text = T::get_class_static();
		argument_count = int(sizeof...(P));
		has_return = !std::is_void<R>::value;
	}
};

// The named binder families, all one template.
#define ZARVO_METHOD_BIND_FAMILY(m_n)                                                                       \
	template <class T, class... P>                                                                          \
	using MethodBind##m_n = std::enable_if_t<sizeof...(P) == m_n, MethodBindFixed<T, void, false, P...>>;   \
	template <class T, class... P>                                                                          \
	using MethodBind##m_n##C = std::enable_if_t<sizeof...(P) == m_n, MethodBindFixed<T, void, true, P...>>; \
	template <class T, class R, class... P>                                                                 \
	using MethodBind##m_n##R = std::enable_if_t<sizeof...(P) == m_n, MethodBindFixed<T, R, false, P...>>;   \
	template <class T, class R, class... P>                                                                 \
	using MethodBind##m_n##RC = std::enable_if_t<sizeof...(P) == m_n, MethodBindFixed<T, R, true, P...>>;

ZARVO_METHOD_BIND_FAMILY(0)
ZARVO_METHOD_BIND_FAMILY(1)
ZARVO_METHOD_BIND_FAMILY(2)
ZARVO_METHOD_BIND_FAMILY(3)
ZARVO_METHOD_BIND_FAMILY(4)
ZARVO_METHOD_BIND_FAMILY(5)
ZARVO_METHOD_BIND_FAMILY(6)
ZARVO_METHOD_BIND_FAMILY(7)
ZARVO_METHOD_BIND_FAMILY(8)
ZARVO_METHOD_BIND_FAMILY(9)
ZARVO_METHOD_BIND_FAMILY(10)
ZARVO_METHOD_BIND_FAMILY(11)
ZARVO_METHOD_BIND_FAMILY(12)
ZARVO_METHOD_BIND_FAMILY(13)

#undef ZARVO_METHOD_BIND_FAMILY

// A new binder for a member function, of the class that declares it.
template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	static_assert(sizeof...(P) <= 13, "bound methods take at most 13 arguments");
	return new_object<MethodBindFixed<T, R, false, P...>>(p_method);
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	static_assert(sizeof...(P) <= 13, "bound methods take at most 13 arguments");
	return new_object<MethodBindFixed<T, R, true, P...>>(p_method);
}

// ---- The variable-argument binder ----

template <class T>
class MethodBindVarArg : public MethodBind {
public:
	typedef Variant (T::*NativeCall)(const Variant **, int, Variant::CallError &);

private:
	NativeCall call_method;

public:
	String get_instance_class_name() const override { return T::get_class_static(); }

	// The method checks its arguments itself.
	Variant call(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		T *instance = static_cast<T *>(p_object);
		return (instance->*call_method)(p_args, p_argcount, r_error);
	}

	void ptrcall(Object *p_object, const void **p_args, void *r_ret) override {
		(void)p_object;
		(void)p_args;
		(void)r_ret;
		_report_vararg_ptrcall();
	}

	bool is_vararg() const override { return true; }
	virtual Variant::Type argument(int p_arg) const {
		(void)p_arg;
		return Variant::NIL;
	}
	virtual bool is_const() const { return false; }

	MethodBindVarArg(NativeCall p_method, int p_argument_count) :
			call_method(p_method) {
		instance_class_text = T::get_class_static();
		argument_count = p_argument_count;
		has_return = true;
	}
};

#endif // ZARVO_METHOD_BIND_H
