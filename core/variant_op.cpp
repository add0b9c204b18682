/*
 * Evaluates operators on Variant values. A call enters at apply_operator, which raises the valid
 * flag, checks both indices and jumps through a constant table to the handler compiled for that
 * operator and left type. The handler branches on the right type, reads both payloads in place and
 * stores its answer with variant_assign. Comparison handlers share helpers that report acceptance
 * separately from the answer, while arithmetic and bit handlers are thin wrappers over templates
 * chosen by an enum. Searching an Array with "in" comes back through apply_operator for its
 * elements. Nothing is kept between calls, but names, table rows and the operator enum must stay
 * in the same order.
 */
#include "core/variant.h"

#include <cstring>

#include "core/variant_payload.h"

// The operator table: one handler per (operator, left type), 25 rows of 27 cells, the
// cell of a pair at operator * 27 + left type. A handler looks only at the right
// operand's type to decide whether it accepts the pair. It computes into a local and
// assigns the result slot last, so the slot may be one of the operands; a rejected pair
// leaves the slot exactly as the caller passed it.

namespace {

typedef Variant::Type VT;

// Indexed directly by operator number, so an entry's place matters as much as its text. The array
// has a fixed size: an entry too many fails to compile, but one too few leaves a null pointer at
// the end. The words in brackets keep the unary signs and the concatenation apart from the binary
// + and -.
const char *const operator_names[Variant::OP_MAX] = {
	"==",
	"!=",
	"<",
	"<=",
	">",
	">=",
	"+",
	"-",
	"*",
	"/",
	"- (negation)",
	"+ (positive)",
	"%",
	"+ (concatenation)",
	"<<",
	">>",
	"&",
	"|",
	"^",
	"~",
	"and",
	"or",
	"xor",
	"not",
	"in",
};

} // namespace

// Handlers live in a friend of Variant so that they read payloads directly.
struct VariantOps {
	// Takes a plain int rather than a Variant::Type because the table instantiates the handlers
	// with the literals 0 to 26.
	template <int L>
	using Payload = VariantPayload<L>;

	// Only lowers the flag, which apply_operator raised before the call. A caller must return
	// straight afterwards without assigning the result slot, or the rule that a rejected pair
	// leaves the slot alone is broken.
	static _FORCE_INLINE_ void reject(bool &r_valid) { r_valid = false; }

	// ---- Equality ----

	// Whether the object a value refers to is the same for both values, with a freed
	// object standing for none.
	static _FORCE_INLINE_ const Object *live_object(const Variant &p_v) { return VariantPayload<Variant::OBJECT>::live(p_v); }

	// OP_EQUAL of a left operand of type L; r_accepted false for a rejected pair.
	template <int L>
	static bool equal(const Variant &p_a, const Variant &p_b, bool &r_accepted) {
		// Accepted until proven otherwise: a branch that knows the pair simply returns its answer,
		// and only a pair that no branch took reaches the code that lowers the flag.
		r_accepted = true;
		const int tb = p_b.get_type();
		// A null on the left never rejects. It equals another null and an object value with no
		// live object behind it; against anything else, such as null == 0, the answer is an
		// accepted false.
		if constexpr (L == Variant::NIL) {
			if (tb == Variant::OBJECT) {
				return live_object(p_b) == nullptr;
			}
			return tb == Variant::NIL;
		} else if constexpr (L == Variant::OBJECT) {
			if (tb == Variant::OBJECT) {
				// Two values whose different objects have both been freed compare equal, since
				// both resolve to nullptr.
				return live_object(p_a) == live_object(p_b);
			}
			if (tb == Variant::NIL) {
				return live_object(p_a) == nullptr;
			}
			r_accepted = false;
			return false;
		} else {
			// Comparing with null is accepted for the remaining left types too, so x == null is
			// false and x != null is true without an error, whatever type x has here.
			if (tb == Variant::NIL) {
				return false;
			}
			if constexpr (L == Variant::INT) {
				if (tb == Variant::INT) {
					return Payload<Variant::INT>::get(p_a) == Payload<Variant::INT>::get(p_b);
				}
				// The int is widened to double, which is exact only up to 2^53. Beyond that,
				// neighbours merge: 9007199254740993 == 9007199254740992.0 is true because the int
				// rounds to the float's value.
				if (tb == Variant::REAL) {
					return double(Payload<Variant::INT>::get(p_a)) == Payload<Variant::REAL>::get(p_b);
				}
			} else if constexpr (L == Variant::REAL) {
				// Plain IEEE comparison with no tolerance: a NaN is unequal even to itself, and
				// 0.0 equals -0.0.
				if (tb == Variant::REAL) {
					return Payload<Variant::REAL>::get(p_a) == Payload<Variant::REAL>::get(p_b);
				}
				if (tb == Variant::INT) {
					return Payload<Variant::REAL>::get(p_a) == double(Payload<Variant::INT>::get(p_b));
				}
			} else if constexpr (L == Variant::STRING) {
				if (tb == Variant::STRING) {
					return Payload<Variant::STRING>::get(p_a) == Payload<Variant::STRING>::get(p_b);
				}
				// The right operand is converted to the left one's type, so a string against a
				// path compares texts, while the path branch below turns the string into a path
				// and compares paths.
				if (tb == Variant::NODE_PATH) {
					return Payload<Variant::STRING>::get(p_a) == String(Payload<Variant::NODE_PATH>::get(p_b));
				}
			} else if constexpr (L == Variant::NODE_PATH) {
				if (tb == Variant::NODE_PATH) {
					return Payload<Variant::NODE_PATH>::get(p_a) == Payload<Variant::NODE_PATH>::get(p_b);
				}
				if (tb == Variant::STRING) {
					return Payload<Variant::NODE_PATH>::get(p_a) == NodePath(Payload<Variant::STRING>::get(p_b));
				}
			} else if constexpr (L == Variant::DICTIONARY) {
				if (tb == Variant::DICTIONARY) {
					return Payload<Variant::DICTIONARY>::get(p_a) == Payload<Variant::DICTIONARY>::get(p_b);
				}
			} else if constexpr (L == Variant::ARRAY || (L >= Variant::POOL_BYTE_ARRAY && L <= Variant::POOL_COLOR_ARRAY)) {
				// Element by element with the plain equality of values, so elements of
				// different types are unequal even where this table would mix them. It
				// stops at a nesting limit, which also ends arrays that hold themselves.
				if (tb == L) {
					return p_a == p_b;
				}
			} else {
				// bool, the math types, Color and RID: same type, exact comparison.
				if (tb == L) {
					return Payload<L>::get(p_a) == Payload<L>::get(p_b);
				}
			}
			// Reached by pairs such as bool with int. The false returned here is only a filler;
			// callers must look at r_accepted before they use it.
			r_accepted = false;
			return false;
		}
	}

	template <int L>
	static void op_equal(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		bool accepted;
		bool result = equal<L>(p_a, p_b, accepted);
		if (!accepted) {
			reject(r_valid);
			return;
		}
		variant_assign(r_ret, result);
	}

	// Negates the same helper that == uses, so both operators accept exactly the same pairs. The
	// acceptance test has to come before the negation, otherwise the filler false of a rejected
	// pair would turn into a true result.
	template <int L>
	static void op_not_equal(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		bool accepted;
		bool result = equal<L>(p_a, p_b, accepted);
		if (!accepted) {
			reject(r_valid);
			return;
		}
		variant_assign(r_ret, !result);
	}

	// ---- Ordering ----

	enum Order {
		// Used as template arguments, so the choice of comparison is made at compile time and each
		// table cell holds a single one.
		LESS,
		LESS_EQUAL,
		GREATER,
		GREATER_EQUAL,
	};

	// Written with < and <= alone, swapping the operands for the greater forms, so T needs no
	// other operators. With a NaN on either side all four orderings are false; deriving >= as "not
	// <" would lose that.
	template <int O, class T>
	static _FORCE_INLINE_ bool compare(const T &p_x, const T &p_y) {
		if constexpr (O == LESS) {
			return p_x < p_y;
		} else if constexpr (O == LESS_EQUAL) {
			return p_x <= p_y;
		} else if constexpr (O == GREATER) {
			return p_y < p_x;
		} else {
			return p_y <= p_x;
		}
	}

	// Strict form of an ordering: < for < and <=, > for > and >=.
	template <int O>
	static _FORCE_INLINE_ bool strict(real_t p_x, real_t p_y) {
		// Meant for coordinates already found to differ, where <= and < give the same answer.
		// Equality is left to the last coordinate, which goes through compare.
		return (O == LESS || O == LESS_EQUAL) ? p_x < p_y : p_x > p_y;
	}

	// Lexicographic: y counts only when the x values are exactly equal. (1, 9) < (2, 0) is true
	// from x alone, while (1, 5) <= (1, 5) falls through to y and is true because 5 <= 5.
	template <int O>
	static bool order_vector2(const Vector2 &p_a, const Vector2 &p_b) {
		if (p_a.x == p_b.x) {
			return compare<O>(p_a.y, p_b.y);
		}
		return strict<O>(p_a.x, p_b.x);
	}

	// The same scheme one level deeper: (1, 2, 3) > (1, 2, 1) ties on x and y and is decided by z.
	// Only z may use the non-strict form; using it on x would let a tie there hide a difference in
	// y or z.
	template <int O>
	static bool order_vector3(const Vector3 &p_a, const Vector3 &p_b) {
		if (p_a.x == p_b.x) {
			if (p_a.y == p_b.y) {
				return compare<O>(p_a.z, p_b.z);
			}
			return strict<O>(p_a.y, p_b.y);
		}
		return strict<O>(p_a.x, p_b.x);
	}

	// Turned into an integer because ordering unrelated pointers with < is unspecified in C++. The
	// order follows memory addresses, so it is consistent while the objects live but means nothing
	// across runs.
	static _FORCE_INLINE_ uintptr_t object_address(const Variant &p_v) { return uintptr_t(live_object(p_v)); }

	template <int L, int O>
	static bool order(const Variant &p_a, const Variant &p_b, bool &r_accepted) {
		r_accepted = true;
		const int tb = p_b.get_type();
		// Bools and arrays take part only in < and >. For <= and >= their branches are compiled
		// out and the pair ends at the rejection below.
		constexpr bool strict_only = O == LESS || O == GREATER;
		if constexpr (L == Variant::BOOL && strict_only) {
			if (tb == Variant::BOOL) {
				bool a = Payload<Variant::BOOL>::get(p_a);
				bool b = Payload<Variant::BOOL>::get(p_b);
				// False sorts before true, so exactly one combination is true for each operator:
				// false < true and true > false.
				return O == LESS ? (!a && b) : (a && !b);
			}
		} else if constexpr (L == Variant::INT) {
			if (tb == Variant::INT) {
				return compare<O>(Payload<Variant::INT>::get(p_a), Payload<Variant::INT>::get(p_b));
			}
			// Uses the same widening to double as equality, which keeps the operators consistent:
			// an int that rounds to the float's value is equal to it and neither less nor greater.
			if (tb == Variant::REAL) {
				return compare<O>(double(Payload<Variant::INT>::get(p_a)), Payload<Variant::REAL>::get(p_b));
			}
		} else if constexpr (L == Variant::REAL) {
			if (tb == Variant::REAL) {
				return compare<O>(Payload<Variant::REAL>::get(p_a), Payload<Variant::REAL>::get(p_b));
			}
			if (tb == Variant::INT) {
				return compare<O>(Payload<Variant::REAL>::get(p_a), double(Payload<Variant::INT>::get(p_b)));
			}
		} else if constexpr (L == Variant::STRING) {
			if (tb == Variant::STRING) {
				return compare<O>(Payload<Variant::STRING>::get(p_a), Payload<Variant::STRING>::get(p_b));
			}
			// A path is accepted only on the right of a string, where it is compared as text.
			// There is no branch for a path on the left, so path < string is rejected.
			if (tb == Variant::NODE_PATH) {
				return compare<O>(Payload<Variant::STRING>::get(p_a), String(Payload<Variant::NODE_PATH>::get(p_b)));
			}
		} else if constexpr (L == Variant::VECTOR2) {
			if (tb == Variant::VECTOR2) {
				return order_vector2<O>(Payload<Variant::VECTOR2>::get(p_a), Payload<Variant::VECTOR2>::get(p_b));
			}
		} else if constexpr (L == Variant::VECTOR3) {
			if (tb == Variant::VECTOR3) {
				return order_vector3<O>(Payload<Variant::VECTOR3>::get(p_a), Payload<Variant::VECTOR3>::get(p_b));
			}
		} else if constexpr (L == Variant::_RID) {
			if (tb == Variant::_RID) {
				// RIDs are ordered by the address of their data, again as integers. This gives a
				// stable order for sorting, not a meaningful one.
				return compare<O>(uintptr_t(Payload<Variant::_RID>::get(p_a).get_data()),
						uintptr_t(Payload<Variant::_RID>::get(p_b).get_data()));
			}
		} else if constexpr (L == Variant::OBJECT) {
			if (tb == Variant::OBJECT) {
				return compare<O>(object_address(p_a), object_address(p_b));
			}
		} else if constexpr ((L == Variant::ARRAY || (L >= Variant::POOL_BYTE_ARRAY && L <= Variant::POOL_COLOR_ARRAY)) && strict_only) {
			// Lexicographic with the plain order of values, the shorter array first when
			// one is a prefix of the other: the same order that sorting uses.
			if (tb == L) {
				// Greater is less with the operands exchanged, so both directions rest on the
				// single < of Variant and cannot disagree.
				return O == LESS ? p_a < p_b : p_b < p_a;
			}
		}
		// Also the end for left types that have no order at all, such as null, dictionaries and
		// transforms, even when both sides have the same type.
		r_accepted = false;
		return false;
	}

	template <int L, int O>
	static void op_order(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		bool accepted;
		bool result = order<L, O>(p_a, p_b, accepted);
		if (!accepted) {
			reject(r_valid);
			return;
		}
		variant_assign(r_ret, result);
	}

	// The table macro supplies a single template argument, the left type. These wrappers fix the
	// second argument of op_order so that each ordering can fill a row of its own.
	template <int L>
	static void op_less(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_order<L, LESS>(p_a, p_b, r_ret, r_valid); }
	template <int L>
	static void op_less_equal(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_order<L, LESS_EQUAL>(p_a, p_b, r_ret, r_valid); }
	template <int L>
	static void op_greater(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_order<L, GREATER>(p_a, p_b, r_ret, r_valid); }
	template <int L>
	static void op_greater_equal(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_order<L, GREATER_EQUAL>(p_a, p_b, r_ret, r_valid); }

	// ---- Arithmetic ----

	// Two's-complement wrap-around without signed overflow.
	static _FORCE_INLINE_ int64_t wrap_add(int64_t p_a, int64_t p_b) { return int64_t(uint64_t(p_a) + uint64_t(p_b)); }
	// Also serves negation, as 0 minus the value. Subtracting 1 from the smallest int gives the
	// largest.
	static _FORCE_INLINE_ int64_t wrap_sub(int64_t p_a, int64_t p_b) { return int64_t(uint64_t(p_a) - uint64_t(p_b)); }
	// The low 64 bits of a product are the same for signed and unsigned factors, so the cast back
	// gives the wrapped result: 2^62 * 4 is 2^64, which leaves 0.
	static _FORCE_INLINE_ int64_t wrap_mul(int64_t p_a, int64_t p_b) { return int64_t(uint64_t(p_a) * uint64_t(p_b)); }

	// A scalar meeting a type of 32-bit floats: an int straight from its 64 bits, a float
	// narrowed.
	static _FORCE_INLINE_ bool scalar32(const Variant &p_v, real_t &r_s) {
		// Converting an int directly rounds once, where a detour through double could round twice.
		// Precision still ends at 2^24: 16777217 becomes 16777216. For other types, bool included,
		// r_s is left unset, so it may be read only after a true return.
		switch (p_v.get_type()) {
			case Variant::INT:
				r_s = real_t(Payload<Variant::INT>::get(p_v));
				return true;
			case Variant::REAL:
				r_s = real_t(Payload<Variant::REAL>::get(p_v));
				return true;
			default:
				return false;
		}
	}

	// Integer division and remainder have no result for a zero divisor, and the quotient
	// of the smallest int by -1 does not fit; the hardware would stop the process for
	// either, so both are reported and the pair rejected.
	static bool integer_division_defined(int64_t p_a, int64_t p_b) {
		// Must run before the / or % is executed, since a zero divisor is undefined behaviour in
		// C++. Float division does not come through here and follows IEEE rules instead.
		if (unlikely(p_b == 0)) {
			ERR_PRINT("Division by zero in integer division or remainder.");
			return false;
		}
		// The quotient would be 9223372036854775808, one more than the largest int. The remainder
		// would be 0 in mathematics, but C++ leaves it undefined when the quotient does not fit,
		// so % is refused too.
		if (unlikely(p_b == -1 && p_a == INT64_MIN)) {
			ERR_PRINT("Integer overflow: the smallest int divided by -1.");
			return false;
		}
		return true;
	}

	// Multiplication is absent because it mixes operand types far more freely and has its own
	// handler, op_multiply.
	enum Arith {
		ADD,
		SUBTRACT,
		DIVIDE,
	};

	// Both parameters share the type T, so callers must widen an int to double first or the call
	// does not compile. For doubles, dividing by zero yields an infinity or a NaN and the pair
	// stays accepted.
	template <int A, class T>
	static _FORCE_INLINE_ T arith(const T &p_x, const T &p_y) {
		if constexpr (A == ADD) {
			return p_x + p_y;
		} else if constexpr (A == SUBTRACT) {
			return p_x - p_y;
		} else {
			return p_x / p_y;
		}
	}

	// The colour helpers work channel by channel, alpha included, and do no clamping of their own:
	// red 0.8 plus red 0.5 is passed on as 1.3.
	static _FORCE_INLINE_ Color color_add(const Color &p_a, const Color &p_b) { return Color(p_a.r + p_b.r, p_a.g + p_b.g, p_a.b + p_b.b, p_a.a + p_b.a); }
	static _FORCE_INLINE_ Color color_sub(const Color &p_a, const Color &p_b) { return Color(p_a.r - p_b.r, p_a.g - p_b.g, p_a.b - p_b.b, p_a.a - p_b.a); }
	static _FORCE_INLINE_ Color color_mul(const Color &p_a, const Color &p_b) { return Color(p_a.r * p_b.r, p_a.g * p_b.g, p_a.b * p_b.b, p_a.a * p_b.a); }
	static _FORCE_INLINE_ Color color_div(const Color &p_a, const Color &p_b) { return Color(p_a.r / p_b.r, p_a.g / p_b.g, p_a.b / p_b.b, p_a.a / p_b.a); }
	static _FORCE_INLINE_ Color color_scale(const Color &p_a, real_t p_s) { return Color(p_a.r * p_s, p_a.g * p_s, p_a.b * p_s, p_a.a * p_s); }
	static _FORCE_INLINE_ Color color_div_scalar(const Color &p_a, real_t p_s) { return Color(p_a.r / p_s, p_a.g / p_s, p_a.b / p_s, p_a.a / p_s); }

	// + and - of numbers, vectors, quaternions and colours; / of the same with scalars.
	template <int L, int A>
	static void op_arith(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const int tb = p_b.get_type();
		if constexpr (L == Variant::INT) {
			int64_t a = Payload<Variant::INT>::get(p_a);
			// Two ints stay an int. Division truncates toward zero, so 7 / 2 is 3 and -7 / 2 is
			// -3.
			if (tb == Variant::INT) {
				int64_t b = Payload<Variant::INT>::get(p_b);
				if constexpr (A == ADD) {
					variant_assign(r_ret, wrap_add(a, b));
				} else if constexpr (A == SUBTRACT) {
					variant_assign(r_ret, wrap_sub(a, b));
				} else {
					if (!integer_division_defined(a, b)) {
						reject(r_valid);
						return;
					}
					variant_assign(r_ret, a / b);
				}
				return;
			}
			// A single float operand moves the whole operation to double: 7 / 2.0 is 3.5.
			if (tb == Variant::REAL) {
				variant_assign(r_ret, arith<A>(double(a), Payload<Variant::REAL>::get(p_b)));
				return;
			}
		} else if constexpr (L == Variant::REAL) {
			double a = Payload<Variant::REAL>::get(p_a);
			if (tb == Variant::REAL) {
				variant_assign(r_ret, arith<A>(a, Payload<Variant::REAL>::get(p_b)));
				return;
			}
			if (tb == Variant::INT) {
				variant_assign(r_ret, arith<A>(a, double(Payload<Variant::INT>::get(p_b))));
				return;
			}
		} else if constexpr (L == Variant::VECTOR2 || L == Variant::VECTOR3) {
			if (tb == L) {
				variant_assign(r_ret, arith<A>(Payload<L>::get(p_a), Payload<L>::get(p_b)));
				return;
			}
			real_t s;
			// A scalar is accepted only as a divisor: vector + 1 is rejected, and so is 1 /
			// vector, because the number branches above know only numbers on the right. Testing A
			// first also spares the conversion for + and -.
			if (A == DIVIDE && scalar32(p_b, s)) {
				variant_assign(r_ret, Payload<L>::get(p_a) / s);
				return;
			}
		} else if constexpr (L == Variant::QUAT) {
			// Quaternions can be added and subtracted but not divided by one another.
			if (A != DIVIDE && tb == Variant::QUAT) {
				const Quat &a = Payload<Variant::QUAT>::get(p_a);
				const Quat &b = Payload<Variant::QUAT>::get(p_b);
				variant_assign(r_ret, A == ADD ? a + b : a - b);
				return;
			}
			// Only a float divides a quaternion. An int is rejected here, unlike for vectors and
			// colours, so q / 2.0 works and q / 2 does not.
			if (A == DIVIDE && tb == Variant::REAL) {
				// Multiplied by the reciprocal, not divided: the two differ in the last bit.
				real_t inv = 1.0f / real_t(Payload<Variant::REAL>::get(p_b));
				variant_assign(r_ret, Payload<Variant::QUAT>::get(p_a) * inv);
				return;
			}
		} else if constexpr (L == Variant::COLOR) {
			const Color &a = Payload<Variant::COLOR>::get(p_a);
			if (tb == Variant::COLOR) {
				const Color &b = Payload<Variant::COLOR>::get(p_b);
				variant_assign(r_ret, A == ADD ? color_add(a, b) : (A == SUBTRACT ? color_sub(a, b) : color_div(a, b)));
				return;
			}
			real_t s;
			if (A == DIVIDE && scalar32(p_b, s)) {
				variant_assign(r_ret, color_div_scalar(a, s));
				return;
			}
		}
		// Every accepted case above has to return after its assignment; one that fell through
		// would write the slot and still report the pair as rejected.
		reject(r_valid);
	}

	template <int L>
	static void op_add(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		// For these types + joins instead of adding. op_add_container is defined further down,
		// which works because member function bodies are compiled with the whole class in view.
		if constexpr (L == Variant::STRING || L == Variant::ARRAY || (L >= Variant::POOL_BYTE_ARRAY && L <= Variant::POOL_COLOR_ARRAY)) {
			op_add_container<L>(p_a, p_b, r_ret, r_valid);
		} else {
			op_arith<L, ADD>(p_a, p_b, r_ret, r_valid);
		}
	}
	template <int L>
	static void op_subtract(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_arith<L, SUBTRACT>(p_a, p_b, r_ret, r_valid); }
	template <int L>
	static void op_divide(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_arith<L, DIVIDE>(p_a, p_b, r_ret, r_valid); }

	template <int L>
	static void op_multiply(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const int tb = p_b.get_type();
		if constexpr (L == Variant::INT || L == Variant::REAL) {
			// Int times int is kept apart so that it stays exact modulo 2^64; going through double
			// would lose low bits of large products.
			if (L == Variant::INT && tb == Variant::INT) {
				variant_assign(r_ret, wrap_mul(Payload<Variant::INT>::get(p_a), Payload<Variant::INT>::get(p_b)));
				return;
			}
			// At least one side is a float by now. The conditionals below read only the payload
			// that matches the actual type, which matters because reading the other one would
			// reinterpret its bits.
			if (tb == Variant::INT || tb == Variant::REAL) {
				double a = L == Variant::INT ? double(Payload<Variant::INT>::get(p_a)) : Payload<Variant::REAL>::get(p_a);
				double b = tb == Variant::INT ? double(Payload<Variant::INT>::get(p_b)) : Payload<Variant::REAL>::get(p_b);
				variant_assign(r_ret, a * b);
				return;
			}
			// The right operand is not a number from here on. Scaling from the left covers the two
			// vector types only: 2 * Vector2 is accepted while 2 * Color is rejected, although
			// Color * 2 works.
			const real_t s = L == Variant::INT ? real_t(Payload<Variant::INT>::get(p_a)) : real_t(Payload<Variant::REAL>::get(p_a));
			if (tb == Variant::VECTOR2) {
				variant_assign(r_ret, Payload<Variant::VECTOR2>::get(p_b) * s);
				return;
			}
			if (tb == Variant::VECTOR3) {
				variant_assign(r_ret, Payload<Variant::VECTOR3>::get(p_b) * s);
				return;
			}
		} else if constexpr (L == Variant::VECTOR2 || L == Variant::VECTOR3) {
			// Multiplies component by component, not as a dot product: (2, 3) * (4, 5) is (8, 15).
			if (tb == L) {
				variant_assign(r_ret, Payload<L>::get(p_a) * Payload<L>::get(p_b));
				return;
			}
			real_t s;
			if (scalar32(p_b, s)) {
				variant_assign(r_ret, Payload<L>::get(p_a) * s);
				return;
			}
		} else if constexpr (L == Variant::TRANSFORM2D) {
			// A transform acts on what stands to its right, so the vector must be the right
			// operand. Vector * transform is rejected, and the order of two transforms matters.
			const Transform2D &a = Payload<Variant::TRANSFORM2D>::get(p_a);
			if (tb == Variant::VECTOR2) {
				variant_assign(r_ret, a.xform(Payload<Variant::VECTOR2>::get(p_b)));
				return;
			}
			if (tb == Variant::TRANSFORM2D) {
				variant_assign(r_ret, a * Payload<Variant::TRANSFORM2D>::get(p_b));
				return;
			}
		} else if constexpr (L == Variant::QUAT) {
			const Quat &a = Payload<Variant::QUAT>::get(p_a);
			if (tb == Variant::VECTOR3) {
				variant_assign(r_ret, a.xform(Payload<Variant::VECTOR3>::get(p_b)));
				return;
			}
			if (tb == Variant::QUAT) {
				variant_assign(r_ret, a * Payload<Variant::QUAT>::get(p_b));
				return;
			}
			// As with division, the scalar must be a float; q * 2 is rejected.
			if (tb == Variant::REAL) {
				variant_assign(r_ret, a * real_t(Payload<Variant::REAL>::get(p_b)));
				return;
			}
		} else if constexpr (L == Variant::BASIS) {
			const Basis &a = Payload<Variant::BASIS>::get(p_a);
			if (tb == Variant::VECTOR3) {
				variant_assign(r_ret, a.xform(Payload<Variant::VECTOR3>::get(p_b)));
				return;
			}
			if (tb == Variant::BASIS) {
				variant_assign(r_ret, a * Payload<Variant::BASIS>::get(p_b));
				return;
			}
		} else if constexpr (L == Variant::TRANSFORM) {
			const Transform &a = Payload<Variant::TRANSFORM>::get(p_a);
			if (tb == Variant::VECTOR3) {
				variant_assign(r_ret, a.xform(Payload<Variant::VECTOR3>::get(p_b)));
				return;
			}
			if (tb == Variant::TRANSFORM) {
				variant_assign(r_ret, a * Payload<Variant::TRANSFORM>::get(p_b));
				return;
			}
		} else if constexpr (L == Variant::COLOR) {
			const Color &a = Payload<Variant::COLOR>::get(p_a);
			if (tb == Variant::COLOR) {
				variant_assign(r_ret, color_mul(a, Payload<Variant::COLOR>::get(p_b)));
				return;
			}
			real_t s;
			if (scalar32(p_b, s)) {
				variant_assign(r_ret, color_scale(a, s));
				return;
			}
		}
		reject(r_valid);
	}

	template <int L>
	static void op_module(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		// Remainder exists for ints only, so 5.0 % 2 is rejected. The result takes the sign of the
		// left operand: -7 % 3 is -1.
		if constexpr (L == Variant::INT) {
			if (p_b.get_type() == Variant::INT) {
				int64_t a = Payload<Variant::INT>::get(p_a);
				int64_t b = Payload<Variant::INT>::get(p_b);
				if (!integer_division_defined(a, b)) {
					reject(r_valid);
					return;
				}
				variant_assign(r_ret, a % b);
				return;
			}
		} else if constexpr (L == Variant::STRING) {
			// On a string, % means formatting. op_format accepts any right operand and sets both
			// the flag and the slot itself, so nothing may follow it.
			op_format(p_a, p_b, r_ret, r_valid);
			return;
		}
		reject(r_valid);
	}

	// ---- Unary operators (the right operand is never looked at) ----

	template <int L>
	static void op_negate(const Variant &p_a, const Variant &, Variant &r_ret, bool &r_valid) {
		if constexpr (L == Variant::INT) {
			// Negating the smallest int wraps back to the same value, where a plain minus would be
			// signed overflow.
			variant_assign(r_ret, wrap_sub(0, Payload<Variant::INT>::get(p_a)));
		} else if constexpr (L == Variant::REAL) {
			variant_assign(r_ret, -Payload<Variant::REAL>::get(p_a));
		} else if constexpr (L == Variant::VECTOR2 || L == Variant::VECTOR3 || L == Variant::QUAT) {
			variant_assign(r_ret, -Payload<L>::get(p_a));
		} else if constexpr (L == Variant::PLANE) {
			const Plane &p = Payload<Variant::PLANE>::get(p_a);
			// Both parts change sign together, which keeps the same points on the plane and only
			// turns it to face the other way. Negating the normal alone would also move the plane.
			variant_assign(r_ret, Plane(-p.normal, -p.d));
		} else if constexpr (L == Variant::COLOR) {
			const Color &c = Payload<Variant::COLOR>::get(p_a);
			// For a colour, negation means the complement, and alpha is inverted as well: opaque
			// white (1, 1, 1, 1) becomes (0, 0, 0, 0).
			variant_assign(r_ret, Color(1.0f - c.r, 1.0f - c.g, 1.0f - c.b, 1.0f - c.a));
		} else {
			reject(r_valid);
		}
	}

	template <int L>
	static void op_positive(const Variant &p_a, const Variant &, Variant &r_ret, bool &r_valid) {
		// Returns the operand unchanged. Colours are not in the list, so +color is rejected even
		// though -color is accepted.
		if constexpr (L == Variant::INT || L == Variant::REAL || L == Variant::VECTOR2 || L == Variant::VECTOR3 ||
				L == Variant::PLANE || L == Variant::QUAT) {
			variant_assign(r_ret, Payload<L>::get(p_a));
		} else {
			reject(r_valid);
		}
	}

	// ---- Bit operators: int with int only ----

	enum Bit {
		// The two shifts need a check of their count that the other three do not, which is why
		// op_bits treats them as a group.
		SHIFT_LEFT,
		SHIFT_RIGHT,
		BIT_AND,
		BIT_OR,
		BIT_XOR,
	};

	template <int L, int B>
	static void op_bits(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		if constexpr (L == Variant::INT) {
			if (p_b.get_type() == Variant::INT) {
				int64_t a = Payload<Variant::INT>::get(p_a);
				int64_t b = Payload<Variant::INT>::get(p_b);
				if constexpr (B == SHIFT_LEFT || B == SHIFT_RIGHT) {
					// C++ leaves shifts by a negative count or by 64 and more undefined, so 1 <<
					// 64 is rejected rather than left to the processor. Unlike division by zero,
					// this prints no message.
					if (b < 0 || b > 63) {
						reject(r_valid);
						return;
					}
					if constexpr (B == SHIFT_LEFT) {
						// Shifting as unsigned lets bits drop off the top without signed overflow:
						// 1 << 63 is the smallest int.
						variant_assign(r_ret, int64_t(uint64_t(a) << b));
					} else {
						// Arithmetic: the sign bit fills the vacated places.
						variant_assign(r_ret, a >> b);
					}
				} else if constexpr (B == BIT_AND) {
					variant_assign(r_ret, a & b);
				} else if constexpr (B == BIT_OR) {
					variant_assign(r_ret, a | b);
				} else {
					variant_assign(r_ret, a ^ b);
				}
				return;
			}
		}
		reject(r_valid);
	}

	template <int L>
	static void op_shift_left(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_bits<L, SHIFT_LEFT>(p_a, p_b, r_ret, r_valid); }
	template <int L>
	static void op_shift_right(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_bits<L, SHIFT_RIGHT>(p_a, p_b, r_ret, r_valid); }
	template <int L>
	static void op_bit_and(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_bits<L, BIT_AND>(p_a, p_b, r_ret, r_valid); }
	template <int L>
	static void op_bit_or(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_bits<L, BIT_OR>(p_a, p_b, r_ret, r_valid); }
	template <int L>
	static void op_bit_xor(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) { op_bits<L, BIT_XOR>(p_a, p_b, r_ret, r_valid); }

	template <int L>
	static void op_bit_negate(const Variant &p_a, const Variant &, Variant &r_ret, bool &r_valid) {
		if constexpr (L == Variant::INT) {
			// In two's complement this equals -x - 1, so ~5 is -6.
			variant_assign(r_ret, ~Payload<Variant::INT>::get(p_a));
		} else {
			reject(r_valid);
		}
	}

	// ---- Logical operators and concatenation: every pair ----

	// Both truth values are taken, left first, even when the left already decides.
	template <int L>
	static void op_and(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
		bool a = p_a.truth_value();
		bool b = p_b.truth_value();
		// The result is a plain bool, not one of the operands. The logical handlers never touch
		// the flag, so it stays true as apply_operator set it.
		variant_assign(r_ret, a && b);
	}
	template <int L>
	static void op_or(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
		bool a = p_a.truth_value();
		bool b = p_b.truth_value();
		variant_assign(r_ret, a || b);
	}
	template <int L>
	static void op_xor(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
		bool a = p_a.truth_value();
		bool b = p_b.truth_value();
		// Compares truth values, not the operands themselves: two different values that both count
		// as true give false.
		variant_assign(r_ret, a != b);
	}
	template <int L>
	static void op_not(const Variant &p_a, const Variant &, Variant &r_ret, bool &) {
		variant_assign(r_ret, !p_a.truth_value());
	}

	// The right operand's text is built first: building a text can have side effects
	// (an object's own text method), and callers see them in this order.
	template <int L>
	static void op_string_concat(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
		String right = p_b;
		String left = p_a;
		// Both texts are held in locals by now, so the slot may be either operand. Each operand is
		// turned into text whatever its type, so no pair is rejected.
		variant_assign(r_ret, concat(left, right));
	}

	// ---- Strings and containers ----

	// Left then right in one block of the final size: no copy that is grown afterwards.
	static String concat(const String &p_left, const String &p_right) {
		const int nl = p_left.length();
		const int nr = p_right.length();
		// Besides saving a copy, these two early returns ensure that both memcpy calls below have
		// characters to copy.
		if (nr == 0) {
			return p_left;
		}
		if (nl == 0) {
			return p_right;
		}
		String result;
		// Added in 64 bits because the int sum could itself overflow. The limit leaves room for
		// the terminator: a total of 2147483646 characters needs 2147483647 places, just what an
		// int can count.
		if (int64_t(nl) + nr >= INT32_MAX || result.resize(nl + nr + 1) != OK) {
			// Too long for one string: the general path reports it.
			return p_left + p_right;
		}
		CharType *w = result.ptrw();
		memcpy(w, p_left.ptr(), sizeof(CharType) * size_t(nl));
		memcpy(w + nl, p_right.ptr(), sizeof(CharType) * size_t(nr));
		// Lengths leave out the terminator, so it has to be written by hand. For lengths 2 and 3
		// the block has 6 places: the left text fills 0 and 1, the right one 2 to 4, and the zero
		// goes to 5.
		w[nl + nr] = 0;
		return result;
	}

	template <int L>
	static void op_add_container(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const int tb = p_b.get_type();
		if constexpr (L == Variant::STRING) {
			if (tb == Variant::STRING) {
				variant_assign(r_ret, concat(Payload<Variant::STRING>::get(p_a), Payload<Variant::STRING>::get(p_b)));
				return;
			}
			// Works only with the string on the left; op_add sends a path on the left to op_arith,
			// which rejects it.
			if (tb == Variant::NODE_PATH) {
				variant_assign(r_ret, concat(Payload<Variant::STRING>::get(p_a), String(Payload<Variant::NODE_PATH>::get(p_b))));
				return;
			}
		} else if constexpr (L == Variant::ARRAY) {
			if (tb == Variant::ARRAY) {
				const Array &a = Payload<Variant::ARRAY>::get(p_a);
				const Array &b = Payload<Variant::ARRAY>::get(p_b);
				// Sizes read before the resize: either operand may be the other.
				int na = a.size();
				int nb = b.size();
				// Arrays are shared by reference, so appending to the left one would change the
				// caller's array. A new one is filled instead; its elements are copied shallowly,
				// so a nested array stays shared with the operand it came from.
				Array sum;
				sum.resize(na + nb);
				for (int i = 0; i < na; i++) {
					sum[i] = a.get(i);
				}
				for (int i = 0; i < nb; i++) {
					// Continues where the left part ended: with sizes 2 and 3 the right elements
					// land at 2, 3 and 4.
					sum[na + i] = b.get(i);
				}
				variant_assign(r_ret, sum);
				return;
			}
		} else {
			// Pools join only with the same kind of pool. A generic Array on the right is
			// rejected.
			if (tb == L) {
				// Shares the left's block; the append copies it first, so neither operand
				// changes.
				auto sum = Payload<L>::get(p_a);
				sum.append_array(Payload<L>::get(p_b));
				variant_assign(r_ret, sum);
				return;
			}
		}
		reject(r_valid);
	}

	// A format string % its values: an Array is the list of values, anything else the
	// only value. A formatting error is the result text with the flag false.
	static void op_format(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		// A reference into the left operand, which may also be the result slot. That is why the
		// text is built in a local and assigned only at the very end.
		const String &format = Payload<Variant::STRING>::get(p_a);
		bool error = false;
		String result;
		// An array is always unpacked into separate values. To format an array as one value, the
		// caller has to wrap it in another array.
		if (p_b.get_type() == Variant::ARRAY) {
			result = format.sprintf(Payload<Variant::ARRAY>::get(p_b), &error);
		} else {
			Array values;
			values.push_back(p_b);
			result = format.sprintf(values, &error);
		}
		r_valid = !error;
		variant_assign(r_ret, result);
	}

	// ---- Containment: left in right, decided by the right operand's type ----

	template <class T, class U>
	static bool pool_has(const PoolVector<T> &p_pool, const U &p_value) {
		// T and U may differ on purpose: a stored byte is widened to the int it is compared with,
		// so 257 does not match a stored 1, as it would if the needle were narrowed to a byte.
		int n = p_pool.size();
		if (n == 0) {
			return false;
		}
		// The read access is held for the whole search and released when r goes out of scope, on
		// the early return too.
		typename PoolVector<T>::Read r = p_pool.read();
		for (int i = 0; i < n; i++) {
			if (r[i] == p_value) {
				return true;
			}
		}
		return false;
	}

	// Each element against the value with this table's equality, so the int 1 is found
	// among floats; an element whose pair is rejected just does not match.
	static bool array_has(const Array &p_array, const Variant &p_value) {
		int n = p_array.size();
		for (int i = 0; i < n; i++) {
			Variant equal;
			bool valid;
			// The element is the left operand, so its type picks the handler. apply_operator
			// always sets valid, which is why it needs no initial value here.
			Variant::apply_operator(Variant::OP_EQUAL, p_array.get(i), p_value, equal, valid);
			// The flag is tested first because a rejected pair leaves equal as null, which is no
			// answer to the comparison.
			if (valid && equal.truth_value()) {
				return true;
			}
		}
		return false;
	}

	// Bools do not count as numbers, so looking for true in a pool of bytes is an unsupported pair
	// rather than a search for 1.
	static _FORCE_INLINE_ bool is_number(int p_type) { return p_type == Variant::INT || p_type == Variant::REAL; }

	// r_accepted false for an unsupported pair.
	static bool contains(const Variant &p_a, const Variant &p_b, bool &r_accepted) {
		r_accepted = true;
		const int ta = p_a.get_type();
		switch (p_b.get_type()) {
			case Variant::STRING: {
				if (ta == Variant::STRING) {
					const String &needle = Payload<Variant::STRING>::get(p_a);
					// The empty text is never found, though it occurs everywhere.
					return !needle.empty() && Payload<Variant::STRING>::get(p_b).find(needle) != -1;
				}
			} break;
			case Variant::OBJECT: {
				Object *obj = Payload<Variant::OBJECT>::live(p_b);
				// An object that is gone contains nothing: the answer is an accepted false, not a
				// rejection.
				if (!obj) {
					return false;
				}
				// Membership is tested by reading the property and dropping the value; only the
				// flag counts. If the read runs a getter, its side effects happen as well.
				bool valid = false;
				if (ta == Variant::STRING) {
					obj->get(StringName(Payload<Variant::STRING>::get(p_a)), &valid);
				} else {
					obj->get_keyed(p_a, &valid);
				}
				return valid;
			}
			case Variant::DICTIONARY:
				// Looks among the keys, not the values, and takes a left operand of any type.
				return Payload<Variant::DICTIONARY>::get(p_b).has(p_a);
			case Variant::ARRAY:
				return array_has(Payload<Variant::ARRAY>::get(p_b), p_a);
			case Variant::POOL_BYTE_ARRAY: {
				if (is_number(ta)) {
					int32_t value = p_a;
					return pool_has(Payload<Variant::POOL_BYTE_ARRAY>::get(p_b), value);
				}
			} break;
			case Variant::POOL_INT_ARRAY: {
				if (is_number(ta)) {
					int32_t value = p_a;
					return pool_has(Payload<Variant::POOL_INT_ARRAY>::get(p_b), value);
				}
			} break;
			case Variant::POOL_REAL_ARRAY: {
				if (is_number(ta)) {
					// The needle is narrowed to the precision of the stored elements. Compared as
					// a double, 0.1 would never match a stored 0.1, because the two round
					// differently.
					float value = p_a;
					return pool_has(Payload<Variant::POOL_REAL_ARRAY>::get(p_b), value);
				}
			} break;
			case Variant::POOL_STRING_ARRAY: {
				if (ta == Variant::STRING) {
					return pool_has(Payload<Variant::POOL_STRING_ARRAY>::get(p_b), Payload<Variant::STRING>::get(p_a));
				}
			} break;
			case Variant::POOL_VECTOR2_ARRAY: {
				if (ta == Variant::VECTOR2) {
					return pool_has(Payload<Variant::POOL_VECTOR2_ARRAY>::get(p_b), Payload<Variant::VECTOR2>::get(p_a));
				}
			} break;
			case Variant::POOL_VECTOR3_ARRAY: {
				if (ta == Variant::VECTOR3) {
					return pool_has(Payload<Variant::POOL_VECTOR3_ARRAY>::get(p_b), Payload<Variant::VECTOR3>::get(p_a));
				}
			} break;
			case Variant::POOL_COLOR_ARRAY: {
				if (ta == Variant::COLOR) {
					return pool_has(Payload<Variant::POOL_COLOR_ARRAY>::get(p_b), Payload<Variant::COLOR>::get(p_a));
				}
			} break;
			// Right operands that cannot contain anything, such as null, numbers and vectors, are
			// unsupported whatever the left one is.
			default:
				break;
		}
		r_accepted = false;
		return false;
	}

	// The left type L plays no part: contains reads the type at run time, so the cells of this row
	// behave alike. The row is still needed because the table is addressed by left type.
	template <int L>
	static void op_in(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		bool accepted;
		bool result = contains(p_a, p_b, accepted);
		if (!accepted) {
			// Unlike a rejection, an unsupported containment does write its result.
			r_valid = false;
			variant_assign(r_ret, false);
			return;
		}
		variant_assign(r_ret, result);
	}
};

namespace {

// One signature for every cell, which is why unary handlers take a right operand and logical ones
// a flag that they ignore.
typedef void (*OperatorHandler)(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);

// Expands to one row: the addresses of a handler for left types 0 to 26. A new type needs another
// cell here, or each later row would start one place too early.
#define ZV_ROW(m_handler)                                                                                                \
	&VariantOps::m_handler<0>, &VariantOps::m_handler<1>, &VariantOps::m_handler<2>, &VariantOps::m_handler<3>,         \
			&VariantOps::m_handler<4>, &VariantOps::m_handler<5>, &VariantOps::m_handler<6>, &VariantOps::m_handler<7>, \
			&VariantOps::m_handler<8>, &VariantOps::m_handler<9>, &VariantOps::m_handler<10>,                           \
			&VariantOps::m_handler<11>, &VariantOps::m_handler<12>, &VariantOps::m_handler<13>,                         \
			&VariantOps::m_handler<14>, &VariantOps::m_handler<15>, &VariantOps::m_handler<16>,                         \
			&VariantOps::m_handler<17>, &VariantOps::m_handler<18>, &VariantOps::m_handler<19>,                         \
			&VariantOps::m_handler<20>, &VariantOps::m_handler<21>, &VariantOps::m_handler<22>,                         \
			&VariantOps::m_handler<23>, &VariantOps::m_handler<24>, &VariantOps::m_handler<25>,                         \
			&VariantOps::m_handler<26>

// Rows in operator order, cells in type order.
const OperatorHandler operator_table[Variant::OP_MAX * Variant::VARIANT_MAX] = {
	ZV_ROW(op_equal),
	ZV_ROW(op_not_equal),
	ZV_ROW(op_less),
	ZV_ROW(op_less_equal),
	ZV_ROW(op_greater),
	ZV_ROW(op_greater_equal),
	ZV_ROW(op_add),
	ZV_ROW(op_subtract),
	ZV_ROW(op_multiply),
	ZV_ROW(op_divide),
	ZV_ROW(op_negate),
	ZV_ROW(op_positive),
	ZV_ROW(op_module),
	ZV_ROW(op_string_concat),
	ZV_ROW(op_shift_left),
	ZV_ROW(op_shift_right),
	ZV_ROW(op_bit_and),
	ZV_ROW(op_bit_or),
	ZV_ROW(op_bit_xor),
	ZV_ROW(op_bit_negate),
	ZV_ROW(op_and),
	ZV_ROW(op_or),
	ZV_ROW(op_xor),
	ZV_ROW(op_not),
	ZV_ROW(op_in),
};

#undef ZV_ROW

// Stops the build when the enum grows or shrinks. It does not count the initialisers, and a list
// that is too short would be filled up with null pointers, so rows, cells and these numbers must
// be changed together.
static_assert(Variant::OP_MAX == 25 && Variant::VARIANT_MAX == 27, "the operator table has 25 rows of 27 cells");

} // namespace

void Variant::apply_operator(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	// Raised before anything else because most handlers only ever lower it; without this a stale
	// false from the caller would make a good result look rejected.
	r_valid = true;
	// Operator numbers come unchecked from the native interface, and a value with a
	// damaged type would index just as far: neither may reach past the table.
	const uint32_t op = uint32_t(p_op);
	// As unsigned numbers, negative values become huge, so one comparison covers both ends: -1
	// turns into 4294967295 and fails the check.
	const uint32_t type = uint32_t(p_a.get_type());
	if (unlikely(op >= uint32_t(OP_MAX))) {
		// Converted back to a signed int so that the report shows the number the caller passed.
		// The slot stays untouched, just as for a rejected pair.
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, int64_t(int(p_op)), OP_MAX, "p_op", "OP_MAX");
		r_valid = false;
		return;
	}
	if (unlikely(type >= uint32_t(VARIANT_MAX))) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, int64_t(int(p_a.get_type())), VARIANT_MAX, "p_a.get_type()", "VARIANT_MAX");
		r_valid = false;
		return;
	}
	// For int + int the row is 6 and the left type 2, which gives cell 6 * 27 + 2 = 164. The right
	// type is not part of the index; the handler examines it.
	operator_table[op * VARIANT_MAX + type](p_a, p_b, r_ret, r_valid);
}

String Variant::get_operator_name(Operator p_op) {
	// The number is checked before it indexes the names, and one out of range yields an empty
	// String. Within range, operator 10 gives "- (negation)", while 7 gives the plain "-".
	ERR_FAIL_INDEX_V_AT("core/variant_op", 3755, p_op, OP_MAX, String());
	return operator_names[p_op];
}
