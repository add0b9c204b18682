#include <gtest/gtest.h>

#include "modules/zvscript/zvscript_functions.h"
#include "tests/test_utils.h"

typedef ZVScriptFunctions F;

TEST(ZVScriptFunctions, NamesByIdAndTheirBound) {
	EXPECT_STREQ(F::get_func_name(F::MATH_SIN), "sin");
	EXPECT_STREQ(F::get_func_name(F::GEN_RANGE), "range");
	EXPECT_STREQ(F::get_func_name(F::COLOR8), "Color8");
	EXPECT_STREQ(F::get_func_name(F::IS_INSTANCE_VALID), "is_instance_valid");
	EXPECT_EQ(int(F::FUNC_MAX), 90);

	ReportCapture capture;
	EXPECT_STREQ(F::get_func_name(F::FUNC_MAX), "");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index p_func = 90 is out of bounds (FUNC_MAX = 90).");
}

TEST(ZVScriptFunctions, ConstantFoldableSubset) {
	int count = 0;
	for (int i = 0; i <= F::FUNC_MAX; i++) {
		count += F::is_constant_foldable(F::Function(i)) ? 1 : 0;
	}
	EXPECT_EQ(count, 54);
	for (F::Function f : { F::MATH_ISEQUALAPPROX, F::MATH_LERP_ANGLE, F::GEN_RANGE, F::HASH, F::MATH_RAND, F::COLORN }) {
		EXPECT_FALSE(F::is_constant_foldable(f)) << F::get_func_name(f);
	}
	for (F::Function f : { F::TEXT_STR, F::TYPE_CONVERT, F::LEN, F::COLOR8 }) {
		EXPECT_TRUE(F::is_constant_foldable(f)) << F::get_func_name(f);
	}
}

TEST(ZVScriptFunctions, DispatchOfIdsOutsideTheTable) {
	Variant result = 7;
	Variant::CallError error;
	error.error = Variant::CallError::CALL_INVALID_METHOD;
	{
		ReportCapture capture;
		F::call(F::FUNC_MAX, nullptr, 0, result, error);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	EXPECT_EQ(int(result), 7);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);

	error.error = Variant::CallError::CALL_INVALID_METHOD;
	ReportCapture capture;
	F::call(F::Function(91), nullptr, 0, result, error);
	F::call(F::Function(-1), nullptr, 0, result, error);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(int(result), 7);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
}

TEST(ZVScriptFunctions, EveryDescriptionIsTheSameEmptyRecord) {
	const MethodSignature description = F::get_func_description(F::MATH_SIN);
	EXPECT_TRUE(description.name.empty());
	EXPECT_EQ(description.return_info.type, Variant::NIL);
	EXPECT_EQ(description.return_info.usage, 0x80007u);
	EXPECT_EQ(description.flags, uint32_t(METHOD_FLAG_NORMAL));
	EXPECT_TRUE(description.arguments.empty());
}
