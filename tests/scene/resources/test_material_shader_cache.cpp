#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/resources/material_shader_cache.h"
#include "tests/scene/resources/material_test_support.h"

namespace {

class MaterialShaderCacheTest : public material_test::Fixture {};

// Random binds and releases over more keys than a small table has slots, many of them
// live at once, against an ordered map of the users: every key keeps its own users and
// its own server shader while others come and go around it, a shader is made only for a
// key not held, and the last release frees exactly that key's shader.
TEST_F(MaterialShaderCacheTest, BindsAndReleasesMatchAPlainMap) {
	MaterialShaderCache<uint64_t> cache;
	const RID material = vs->material_create();
	const std::string material_name = name(material);
	std::vector<uint64_t> keys;
	for (uint64_t i = 0; i < 30; i++) {
		// Small, large and top-bit keys, as the material classes pack them.
		keys.push_back(i);
		keys.push_back((i << 21) | 5);
		keys.push_back((uint64_t(1) << 63) | i);
	}
	struct Model {
		int users = 0;
		std::string shader;
	};
	std::map<uint64_t, Model> model;
	uint32_t seed = 99;
	auto next = [&seed](uint32_t p_range) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % p_range;
	};
	take();
	for (int step = 0; step < 6000; step++) {
		// Mostly binds, then mostly releases, then binds again: the table fills, grows,
		// nearly empties and fills again.
		const uint64_t key = keys[next(uint32_t(keys.size()))];
		const bool bind = next(100) < (step >= 2500 && step < 4500 ? 30u : 65u);
		if (bind) {
			int made = 0;
			cache.bind(key, material, [&made]() {
				made++;
				return String("shader_type particles;\n");
			});
			Model &m = model[key];
			EXPECT_EQ(made, m.users == 0 ? 1 : 0) << step;
			const std::vector<std::string> set = take("material_set_shader");
			ASSERT_EQ(set.size(), 1u) << step;
			const std::string shader = set[0].substr(("material_set_shader " + material_name + " ").size());
			if (m.users == 0) {
				m.shader = shader;
			}
			ASSERT_EQ(shader, m.shader) << step;
			m.users++;
		} else {
			cache.release(key);
			const std::vector<std::string> freed = take("free");
			auto it = model.find(key);
			if (it == model.end()) {
				EXPECT_TRUE(freed.empty()) << step;
				continue;
			}
			if (--it->second.users == 0) {
				EXPECT_EQ(freed, std::vector<std::string>{ "free " + it->second.shader }) << step;
				model.erase(it);
			} else {
				EXPECT_TRUE(freed.empty()) << step;
			}
		}
		ASSERT_EQ(cache.size(), int(model.size())) << step;
		if (step % 50 == 0) {
			for (uint64_t k : keys) {
				auto it = model.find(k);
				ASSERT_EQ(cache.users(k), it == model.end() ? 0 : it->second.users) << step << " " << k;
			}
		}
	}
	ASSERT_GT(model.size(), 5u);
	// What is left goes in the order of the keys.
	std::vector<std::string> expected;
	for (const auto &entry : model) {
		expected.push_back("free " + entry.second.shader);
	}
	cache.clear();
	EXPECT_EQ(take("free"), expected);
	EXPECT_EQ(cache.size(), 0);
	EXPECT_EQ(cache.users(keys[0]), 0);
	vs->free(material);
}

} // namespace
