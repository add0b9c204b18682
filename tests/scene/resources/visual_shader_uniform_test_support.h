#ifndef ZARVO_TESTS_VISUAL_SHADER_UNIFORM_TEST_SUPPORT_H
#define ZARVO_TESTS_VISUAL_SHADER_UNIFORM_TEST_SUPPORT_H

// Calls a node's code operations directly with the texts a generator would pass, and
// empties the process-wide uniform registry around every test that uses it.

#include <string>
#include <vector>

#include "tests/scene/resources/visual_shader_test_support.h"

namespace visual_shader_uniform_test {

using visual_shader_test::text;

// generate_code with the port texts given as plain strings ("" for an empty text).
inline std::string node_code(const VisualShaderNode *p_node, int p_mode, int p_type, int p_id,
		const std::vector<std::string> &p_in, const std::vector<std::string> &p_out) {
	std::vector<String> in, out;
	for (const std::string &s : p_in) {
		in.push_back(String::utf8(s.c_str()));
	}
	for (const std::string &s : p_out) {
		out.push_back(String::utf8(s.c_str()));
	}
	in.resize(8);
	out.resize(8);
	return text(p_node->generate_code(Shader::Mode(p_mode), p_type, p_id, in.data(), out.data(), false));
}

// The part of a generated text between the first line that starts with p_from and the
// next line that is exactly p_to ("" when either is missing).
inline std::string section(const std::string &p_code, const std::string &p_from, const std::string &p_to) {
	const size_t from = p_code.find(p_from);
	if (from == std::string::npos) {
		return std::string();
	}
	const size_t to = p_code.find(p_to, from + p_from.size());
	return to == std::string::npos ? std::string() : p_code.substr(from, to - from + p_to.size());
}

inline size_t occurrences(const std::string &p_text, const std::string &p_part) {
	size_t count = 0;
	for (size_t at = p_text.find(p_part); at != std::string::npos; at = p_text.find(p_part, at + 1)) {
		count++;
	}
	return count;
}

class VisualShaderUniformFixture : public visual_shader_test::VisualShaderFixture {
protected:
	void SetUp() override {
		VisualShaderFixture::SetUp();
		VisualShaderNodeUniformRef::clear_uniforms();
	}
	void TearDown() override {
		VisualShaderNodeUniformRef::clear_uniforms();
		VisualShaderFixture::TearDown();
	}
};

} // namespace visual_shader_uniform_test

#endif // ZARVO_TESTS_VISUAL_SHADER_UNIFORM_TEST_SUPPORT_H
