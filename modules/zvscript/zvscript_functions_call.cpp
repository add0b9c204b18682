// The dispatch of the built-in functions and the bodies of the value, conversion and
// output families.

#include "modules/zvscript/zvscript_functions.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "core/translation.h"
#include "core/variant_parser.h"
#include "core/variant_payload.h"
#include "modules/zvscript/zvscript.h"

// An engine text for people, in the running translation when there is one.
static String tool_text(const char *p_text) {
	// Without a TranslationServer the text comes back unchanged. With one, the text itself is the
	// key that is looked up, so a reworded message no longer matches its old translation entry.
	TranslationServer *translation = TranslationServer::get_singleton();
	if (!translation) {
		return String(p_text);
	}
	return String(translation->translate(StringName(p_text)));
}

// Fills r_error alone and leaves r_ret to the caller, which stores either null or a message there.
// The detail field is the zero-based argument index here, while the count checks put an expected
// count in the same field.
static void invalid_argument(Variant::CallError &r_error, int p_argument, Variant::Type p_expected) {
	r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
	r_error.detail = p_argument;
	r_error.expected_type = p_expected;
}

// Built-ins of a fixed count read exactly that many arguments: a call written with
// another count is refused before any argument is touched.
static bool check_count(int p_count, int p_expected, Variant &r_ret, Variant::CallError &r_error) {
	// On a mismatch, detail carries the expected count and r_ret is cleared, so no earlier value
	// passes for a result. A caller must return at once on false, because its next step indexes
	// p_args.
	if (p_count < p_expected) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = p_expected;
		r_ret = Variant();
		return false;
	}
	if (p_count > p_expected) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.detail = p_expected;
		r_ret = Variant();
		return false;
	}
	return true;
}

// The bound that was crossed goes into detail. With limits 1 and 3, a call without arguments
// reports 1 and a call with four reports 3.
static bool check_count_range(int p_count, int p_min, int p_max, Variant &r_ret, Variant::CallError &r_error) {
	if (p_count < p_min) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = p_min;
		r_ret = Variant();
		return false;
	}
	if (p_count > p_max) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.detail = p_max;
		r_ret = Variant();
		return false;
	}
	return true;
}

// The script call stack: the levels the language keeps while a debugger runs, on the main
// thread (none otherwise: the printing built-ins then add no position and the stack
// built-ins list nothing).
static ZVScriptLanguage *stack_language() {
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	return language && Thread::is_main_thread() ? language : nullptr;
}

// A null language counts as zero levels. Code that loops below this count, or first tests it for
// more than zero, may therefore use stack_language() on the same thread without a null test of its
// own.
static int stack_level_count() {
	ZVScriptLanguage *language = stack_language();
	return language ? language->debug_get_stack_level_count() : 0;
}

// Converts each argument to text and puts the separator between neighbours, not before the first
// or after the last. A null separator joins the texts directly, and no arguments give an empty
// string.
static String join_arguments(const Variant **p_args, int p_arg_count, const char *p_separator) {
	String text;
	for (int i = 0; i < p_arg_count; i++) {
		if (i > 0 && p_separator) {
			text += p_separator;
		}
		text += String(*p_args[i]);
	}
	return text;
}

// "range" with the counts checked in 64 bits: a span that does not fit the array's size
// is refused instead of overrunning it.
static void generate_range(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	if (!check_count_range(p_arg_count, 1, 3, r_ret, r_error)) {
		return;
	}
	// The bounds are read as 32-bit integers but kept in 64 bits so their difference cannot
	// overflow: INT32_MAX - INT32_MIN is 4294967295, which does not fit in an int32_t.
	int64_t from = 0;
	int64_t to = 0;
	int64_t step = 1;
	switch (p_arg_count) {
		case 1:
			to = int32_t(*p_args[0]);
			break;
		case 2:
			from = int32_t(*p_args[0]);
			to = int32_t(*p_args[1]);
			break;
		default:
			from = int32_t(*p_args[0]);
			to = int32_t(*p_args[1]);
			step = int32_t(*p_args[2]);
			// A zero step would never reach the end and would divide by zero in the count below,
			// so it is refused here. The message travels in r_ret beside the error code.
			if (step == 0) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				r_ret = tool_text("Step argument is zero!");
				return;
			}
			break;
	}

	Array arr;
	// A step that points away from the end, or equal bounds, is a valid call with an empty result.
	// This test also guarantees that the subtraction in the count starts from a positive span.
	if ((step > 0 && from >= to) || (step < 0 && from <= to)) {
		r_ret = arr;
		return;
	}
	// This is a division rounded up, since the end is exclusive. For 0, 10, 3 it gives (10 - 0 -
	// 1) / 3 + 1 = 4, the elements 0, 3, 6, 9. For 10, 0, -4 it gives (10 - 0 - 1) / 4 + 1 = 3,
	// the elements 10, 6, 2.
	const int64_t count = step > 0 ? (to - from - 1) / step + 1 : (from - to - 1) / (-step) + 1;
	// Every span of 32-bit bounds has fewer than 2^32 elements; an array holds int-many.
	if (count <= 0 || count > int64_t(INT32_MAX)) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_ret = Variant();
		return;
	}
	// The array is sized once before it is filled, so a failed allocation is reported as an error
	// and not as a shortened list.
	if (arr.resize(int(count)) != OK) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_ret = Variant();
		return;
	}
	// After the last element the value is stepped once more, possibly beyond the 32-bit range,
	// which the 64-bit type absorbs.
	int64_t value = from;
	for (int64_t i = 0; i < count; i++) {
		arr.set(int(i), value);
		value += step;
	}
	r_ret = arr;
}

// Each case checks its count first, then the argument types it depends on, and writes r_error only
// on failure, relying on call() having set CALL_OK. The default case leaves r_ret untouched, so a
// function added to the matching list in call() needs a case here too, or it would succeed with a
// stale result.
static void call_value_function(ZVScriptFunctions::Function p_func, const Variant **p_args, int p_arg_count,
		Variant &r_ret, Variant::CallError &r_error) {
	typedef ZVScriptFunctions F;
	switch (p_func) {
		case F::OBJ_WEAKREF: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			const Variant &target = *p_args[0];
			// Null is accepted along with objects and yields a WeakRef that points at nothing.
			// Other types are refused.
			if (target.get_type() != Variant::OBJECT && target.get_type() != Variant::NIL) {
				invalid_argument(r_error, 0, Variant::OBJECT);
				r_ret = Variant();
				return;
			}
			Ref<WeakRef> wref(new_object<WeakRef>());
			if (target.get_type() == Variant::OBJECT) {
				// Reference-counted targets and plain objects are stored through different
				// setters, so the counted form is tried first. An object whose validation returns
				// null leaves the WeakRef empty and is not an error.
				Ref<Reference> counted = Ref<Reference>::from_variant(target);
				if (counted.is_valid()) {
					wref->set_ref(counted);
				} else {
					Object *obj = target.get_validated_object();
					if (obj) {
						wref->set_obj(obj);
					}
				}
			}
			r_ret = wref;
		} break;
		case F::FUNC_FUNCREF: {
			if (!check_count(p_arg_count, 2, r_ret, r_error)) {
				return;
			}
			if (p_args[0]->get_type() != Variant::OBJECT) {
				invalid_argument(r_error, 0, Variant::OBJECT);
				r_ret = Variant();
				return;
			}
			// A NodePath is accepted as a function name as well as a String, although the error
			// names String as the expected type.
			if (p_args[1]->get_type() != Variant::STRING && p_args[1]->get_type() != Variant::NODE_PATH) {
				invalid_argument(r_error, 1, Variant::STRING);
				r_ret = Variant();
				return;
			}
			Ref<FuncRef> fr(new_object<FuncRef>());
			fr->set_instance(p_args[0]->get_validated_object());
			fr->set_function(StringName(*p_args[1]));
			r_ret = fr;
		} break;
		case F::TYPE_CONVERT: {
			if (!check_count(p_arg_count, 2, r_ret, r_error)) {
				return;
			}
			const int type = int32_t(*p_args[1]);
			// The unsigned comparison covers both ends at once: -1 becomes 4294967295 and fails
			// just like a number past the last type. It has to come before the cast to
			// Variant::Type below.
			if (uint32_t(type) >= uint32_t(Variant::VARIANT_MAX)) {
				invalid_argument(r_error, 1, Variant::INT);
				r_ret = tool_text("Invalid type argument to convert(), use TYPE_* constants.");
				return;
			}
			// The count of 1 makes the constructor see the value alone and not the type number
			// that follows it in p_args. A conversion that is not possible is reported by
			// construct through r_error.
			r_ret = Variant::construct(Variant::Type(type), p_args, 1, r_error);
		} break;
		case F::TYPE_OF: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			r_ret = int(p_args[0]->get_type());
		} break;
		case F::TYPE_EXISTS: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			r_ret = ClassDB::class_exists(StringName(*p_args[0]));
		} break;
		case F::TEXT_CHAR: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			const CharType code = int32_t(*p_args[0]);
			// Code 0 gives an empty string, since a zero character would act as a terminator and
			// not as text.
			r_ret = code == 0 ? String() : String::chr(code);
		} break;
		case F::TEXT_ORD: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			if (p_args[0]->get_type() != Variant::STRING) {
				invalid_argument(r_error, 0, Variant::STRING);
				r_ret = Variant();
				return;
			}
			const String text = *p_args[0];
			// Both the empty string and longer ones are refused, so reading text[0] below has
			// exactly one character to return.
			if (text.length() != 1) {
				invalid_argument(r_error, 0, Variant::STRING);
				r_ret = tool_text("Expected a string of length 1 (a character).");
				return;
			}
			r_ret = int64_t(text[0]);
		} break;
		case F::TEXT_STR: {
			// Text conversion needs at least one argument, unlike the print functions, which
			// accept none. There is no upper limit.
			if (p_arg_count < 1) {
				r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
				r_error.detail = 1;
				r_ret = Variant();
				return;
			}
			// One argument, the common case, is its text as it is: nothing to join.
			r_ret = p_arg_count == 1 ? String(*p_args[0]) : join_arguments(p_args, p_arg_count, nullptr);
		} break;
		case F::VAR_TO_STR: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			String vars;
			VariantTextWriter::write_to_string(*p_args[0], vars);
			r_ret = vars;
		} break;
		case F::STR_TO_VAR: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			if (p_args[0]->get_type() != Variant::STRING) {
				invalid_argument(r_error, 0, Variant::STRING);
				r_ret = Variant();
				return;
			}
			// The result starts as the input text, so a parse that stores nothing hands the string
			// back. The parser's message and line number are dropped and r_error is not changed,
			// so a malformed text does not fail the call.
			r_ret = *p_args[0];
			VariantParser::StreamString ss(*p_args[0]);
			String errs;
			int line = 0;
			VariantParser::parse(&ss, r_ret, errs, line);
		} break;
		case F::VAR_TO_BYTES:
		case F::BYTES_TO_VAR: {
			if (!check_count_range(p_arg_count, 1, 2, r_ret, r_error)) {
				return;
			}
			// Objects are left out unless the caller passes true as the second argument. The flag
			// must be a real bool: a number such as 1 is refused and not converted.
			bool with_objects = false;
			if (p_arg_count == 2) {
				if (p_args[1]->get_type() != Variant::BOOL) {
					invalid_argument(r_error, 1, Variant::BOOL);
					r_ret = Variant();
					return;
				}
				with_objects = *p_args[1];
			}
			if (p_func == F::VAR_TO_BYTES) {
				int len = 0;
				// The first pass has no buffer and just measures the encoded length. The second
				// pass writes into an array of that size, so both must get the same value and the
				// same with_objects flag or the length would not match.
				if (encode_variant(*p_args[0], nullptr, 0, len, with_objects) != OK) {
					invalid_argument(r_error, 0, Variant::NIL);
					r_ret = "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).";
					return;
				}
				PoolVector<uint8_t> barr;
				barr.resize(len);
				{
					// The write access ends with this block, before the array is shared with
					// r_ret.
					PoolVector<uint8_t>::Write w = barr.write();
					encode_variant(*p_args[0], w.ptr(), len, len, with_objects);
				}
				r_ret = barr;
			} else {
				if (p_args[0]->get_type() != Variant::POOL_BYTE_ARRAY) {
					invalid_argument(r_error, 0, Variant::POOL_BYTE_ARRAY);
					r_ret = Variant();
					return;
				}
				const PoolVector<uint8_t> varr = *p_args[0];
				// Decoding goes into a local value, so a failure halfway through cannot leave a
				// partly built result in r_ret.
				Variant ret;
				Error err;
				{
					// The read access keeps the bytes in place while decode_variant walks them,
					// and is released before the result is examined.
					PoolVector<uint8_t>::Read r = varr.read();
					err = decode_variant(ret, r.ptr(), varr.size(), nullptr, with_objects);
				}
				if (err != OK) {
					invalid_argument(r_error, 0, Variant::POOL_BYTE_ARRAY);
					r_ret = tool_text("Not enough bytes for decoding bytes, or invalid format.");
					return;
				}
				r_ret = ret;
			}
		} break;
		case F::GEN_RANGE: {
			generate_range(p_args, p_arg_count, r_ret, r_error);
		} break;
		case F::HASH: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			r_ret = int64_t(p_args[0]->hash());
		} break;
		case F::COLOR8: {
			if (!check_count_range(p_arg_count, 3, 4, r_ret, r_error)) {
				return;
			}
			// Channels are given as 0 to 255 and scaled to 0 to 1, so 51 becomes 0.2. Nothing is
			// clamped here: 510 becomes 2.0. Alpha keeps the constructor's default unless a fourth
			// argument is given.
			Color color(float(*p_args[0]) / 255.0f, float(*p_args[1]) / 255.0f, float(*p_args[2]) / 255.0f);
			if (p_arg_count == 4) {
				color.a = float(*p_args[3]) / 255.0f;
			}
			r_ret = color;
		} break;
		case F::COLORN: {
			if (!check_count_range(p_arg_count, 1, 2, r_ret, r_error)) {
				return;
			}
			if (p_args[0]->get_type() != Variant::STRING) {
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.detail = 0;
				r_ret = Variant();
				return;
			}
			Color color = Color::named(*p_args[0]);
			if (p_arg_count == 2) {
				// Alpha is taken as it is on the 0 to 1 scale, unlike the COLOR8 case, which
				// divides it by 255.
				color.a = float(*p_args[1]);
			}
			r_ret = color;
		} break;
		case F::INSTANCE_FROM_ID: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			// Real numbers are let through as well and are converted to an integer below.
			if (p_args[0]->get_type() != Variant::INT && p_args[0]->get_type() != Variant::REAL) {
				invalid_argument(r_error, 0, Variant::INT);
				r_ret = Variant();
				return;
			}
			// Ids travel through 32 bits: a value outside that range names no object, rather
			// than whichever object its low bits happen to match.
			const int64_t id = int64_t(*p_args[0]);
			// For 4294967301, which is 2^32 + 5, the low 32 bits alone would be 5 and could match
			// an unrelated object. The range test turns it into id 0 instead. Negative ids go the
			// same way.
			const bool fits = id >= 0 && id <= int64_t(UINT32_MAX);
			r_ret = ObjectDB::get_instance(fits ? ObjectID(id) : ObjectID(0));
		} break;
		case F::LEN: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			// The size is read where the value holds it: a copy of the container would only
			// take and drop a share of it.
			const Variant &v = *p_args[0];
			switch (v.get_type()) {
				case Variant::STRING:
					r_ret = VariantPayload<Variant::STRING>::get(v).length();
					break;
				case Variant::DICTIONARY:
					r_ret = VariantPayload<Variant::DICTIONARY>::get(v).size();
					break;
				case Variant::ARRAY:
					r_ret = VariantPayload<Variant::ARRAY>::get(v).size();
					break;
				// Pool arrays share one size helper, whatever their element type, so a new pool
				// type has to be added to this list to get a length.
				case Variant::POOL_BYTE_ARRAY:
				case Variant::POOL_INT_ARRAY:
				case Variant::POOL_REAL_ARRAY:
				case Variant::POOL_STRING_ARRAY:
				case Variant::POOL_VECTOR2_ARRAY:
				case Variant::POOL_VECTOR3_ARRAY:
				case Variant::POOL_COLOR_ARRAY:
					r_ret = variant_pool_size(v);
					break;
				default: {
					invalid_argument(r_error, 0, Variant::OBJECT);
					r_ret = tool_text("Object can't provide a length.");
				} break;
			}
		} break;
		case F::IS_INSTANCE_VALID: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			// A value that is not an object answers false and raises no error, so a script can
			// test null or any other type directly.
			if (p_args[0]->get_type() != Variant::OBJECT) {
				r_ret = false;
			} else {
				r_ret = p_args[0]->get_validated_object() != nullptr;
			}
		} break;
		default: {
		} break;
	}
}

// The print cases take any number of arguments, including none, which prints empty text. Cases
// that succeed set r_ret to null, except GET_STACK, which returns its list. As with the value
// functions, the list in call() and the cases here must stay in step.
static void call_output_function(ZVScriptFunctions::Function p_func, const Variant **p_args, int p_arg_count,
		Variant &r_ret, Variant::CallError &r_error) {
	typedef ZVScriptFunctions F;
	switch (p_func) {
		case F::TEXT_PRINT:
			output_line(join_arguments(p_args, p_arg_count, nullptr));
			r_ret = Variant();
			break;
		case F::TEXT_PRINT_TABBED:
			output_line(join_arguments(p_args, p_arg_count, "\t"));
			r_ret = Variant();
			break;
		case F::TEXT_PRINT_SPACED:
			output_line(join_arguments(p_args, p_arg_count, " "));
			r_ret = Variant();
			break;
		case F::TEXT_PRINTERR:
			print_error(join_arguments(p_args, p_arg_count, nullptr));
			r_ret = Variant();
			break;
		case F::TEXT_PRINTRAW:
			// The text is passed as an argument to a fixed "%s" format, so percent signs in a
			// script's text print as they are and are not read as format codes. The temporary
			// UTF-8 buffer lives until the end of this statement, long enough for the call.
			OS::get_singleton()->print("%s", join_arguments(p_args, p_arg_count, nullptr).utf8().get_data());
			r_ret = Variant();
			break;
		case F::TEXT_PRINT_DEBUG: {
			String text = join_arguments(p_args, p_arg_count, nullptr);
			if (stack_level_count() > 0) {
				ZVScriptLanguage *language = stack_language();
				text += "\n   At: " + language->debug_get_stack_level_source(0) + ":" +
						String::from_int64(language->debug_get_stack_level_line(0)) + ":" +
						language->debug_get_stack_level_function(0) + "()";
			}
			output_line(text);
			r_ret = Variant();
		} break;
		case F::PUSH_ERROR:
		case F::PUSH_WARNING: {
			if (!check_count(p_arg_count, 1, r_ret, r_error)) {
				return;
			}
			// The message must already be a String. Unlike the print functions, nothing is
			// converted or joined here.
			if (p_args[0]->get_type() != Variant::STRING) {
				invalid_argument(r_error, 0, Variant::STRING);
				r_ret = Variant();
				return;
			}
			const String message = *p_args[0];
			// Both functions share this report and differ only in its kind. The file and line
			// given are the engine's, so the script's own position is not part of the message.
			report_error("call", "modules/zvscript/zvscript_functions.cpp", __LINE__, message.utf8().get_data(),
					p_func == F::PUSH_ERROR ? ERR_KIND_ERROR : ERR_KIND_WARNING);
			r_ret = Variant();
		} break;
		case F::PRINT_STACK: {
			if (!check_count(p_arg_count, 0, r_ret, r_error)) {
				return;
			}
			// The count is above zero only if stack_language() is not null, so the loop never uses
			// a null language.
			const int count = stack_level_count();
			ZVScriptLanguage *language = stack_language();
			for (int i = 0; i < count; i++) {
				output_line("Frame " + String::from_int64(i) + " - " + language->debug_get_stack_level_source(i) + ":" +
						String::from_int64(language->debug_get_stack_level_line(i)) + " in function '" +
						language->debug_get_stack_level_function(i) + "'");
			}
			r_ret = Variant();
		} break;
		case F::GET_STACK: {
			if (!check_count(p_arg_count, 0, r_ret, r_error)) {
				return;
			}
			// Yields one dictionary for each level, in the language's level order. Scripts read
			// the keys "source", "function" and "line" by name, so renaming one breaks them. With
			// no levels the result is an empty array, not null.
			const int count = stack_level_count();
			ZVScriptLanguage *language = stack_language();
			Array stack;
			for (int i = 0; i < count; i++) {
				Dictionary level;
				level["source"] = language->debug_get_stack_level_source(i);
				level["function"] = language->debug_get_stack_level_function(i);
				level["line"] = language->debug_get_stack_level_line(i);
				stack.push_back(level);
			}
			r_ret = stack;
		} break;
		default:
			break;
	}
}

void ZVScriptFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
		Variant::CallError &r_error) {
	// Success is the starting state and the bodies write only failures. DICT2INST also depends on
	// this, since it reads r_error after creating the instance to see whether that failed.
	r_error.error = Variant::CallError::CALL_OK;
	if (p_func == TEXT_STR && p_arg_count == 1) {
		// The text of one value, the most common call of all: moved into the result.
		String text = *p_args[0];
		VariantWrite::move_string(r_ret, text);
		return;
	}
	// The unsigned comparison catches negative numbers too. Such a value names no function, and
	// r_ret keeps whatever the caller put there.
	if (uint32_t(p_func) > uint32_t(FUNC_MAX)) {
		return;
	}
	if (p_func == FUNC_MAX) {
		report_error("call", "modules/zvscript/zvscript_functions", __LINE__, "Method failed.");
		return;
	}

	// Value and output functions are listed by name and go straight to their family. Everything
	// else is offered to the math family and then to the resource family, which recognise their
	// own functions.
	switch (p_func) {
		case OBJ_WEAKREF:
		case FUNC_FUNCREF:
		case TYPE_CONVERT:
		case TYPE_OF:
		case TYPE_EXISTS:
		case TEXT_CHAR:
		case TEXT_ORD:
		case TEXT_STR:
		case VAR_TO_STR:
		case STR_TO_VAR:
		case VAR_TO_BYTES:
		case BYTES_TO_VAR:
		case GEN_RANGE:
		case HASH:
		case COLOR8:
		case COLORN:
		case INSTANCE_FROM_ID:
		case LEN:
		case IS_INSTANCE_VALID:
			call_value_function(p_func, p_args, p_arg_count, r_ret, r_error);
			return;
		case TEXT_PRINT:
		case TEXT_PRINT_TABBED:
		case TEXT_PRINT_SPACED:
		case TEXT_PRINTERR:
		case TEXT_PRINTRAW:
		case TEXT_PRINT_DEBUG:
		case PUSH_ERROR:
		case PUSH_WARNING:
		case PRINT_STACK:
		case GET_STACK:
			call_output_function(p_func, p_args, p_arg_count, r_ret, r_error);
			return;
		default:
			// True means the family owns the function, even when it refused the call and filled
			// r_error. A math call with a bad argument therefore ends here and is not offered to
			// the resource family.
			if (call_math_function(p_func, p_args, p_arg_count, r_ret, r_error) ||
					call_resource_function(p_func, p_args, p_arg_count, r_ret, r_error)) {
				return;
			}
			break;
	}
	// Bodies not built in this engine yet answer as an unknown method, so nothing takes a
	// made-up result for a real one.
	r_ret = Variant();
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
}
