#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "scene/resources/material_shader_cache.h"
#include "tests/scene/resources/spatial_material_test_support.h"

namespace {

class MaterialShaderCacheTest : public spatial_material_test::SpatialFixture {
protected:
	// Binds and releases keys at random against a plain count per key, checking every
	// key's users, the size and the server material's shader after each step. Keys are
	// p_base + i * p_stride, so a stride of a large power of two puts many of them on the
	// same few slots of the lookup index.
	template <class Key>
	void run_against_model(Key p_base, Key p_stride, int p_keys, int p_steps, uint32_t p_seed) {
		MaterialShaderCache<Key> cache;
		std::map<Key, int> model;
		std::map<Key, RID> shaders;
		const RID material = vs->material_create();
		std::mt19937 random(p_seed);
		std::vector<Key> keys;
		for (int i = 0; i < p_keys; i++) {
			keys.push_back(Key(p_base + Key(i) * p_stride));
		}
		for (int step = 0; step < p_steps; step++) {
			const Key key = keys[random() % keys.size()];
			// Slightly more binds than releases, so the table both grows and empties slots.
			if (random() % 5 < 3) {
				int made = 0;
				cache.bind(key, material, [&made]() {
					made++;
					return String("shader_type particles;\n");
				});
				ASSERT_EQ(made, model[key] == 0 ? 1 : 0) << "key " << uint64_t(key) << " at step " << step;
				model[key]++;
				if (made) {
					shaders[key] = vs->material_get_shader(material);
				}
				ASSERT_EQ(vs->material_get_shader(material), shaders[key]);
			} else {
				cache.release(key);
				if (model[key] > 0 && --model[key] == 0) {
					shaders.erase(key);
				}
			}
			int live = 0;
			for (const auto &entry : model) {
				ASSERT_EQ(cache.users(entry.first), entry.second) << "key " << uint64_t(entry.first) << " at step " << step;
				live += entry.second > 0;
			}
			ASSERT_EQ(cache.size(), live);
		}
		cache.clear();
		EXPECT_EQ(cache.size(), 0);
		for (Key key : keys) {
			EXPECT_EQ(cache.users(key), 0);
		}
		// Usable again after a clear.
		cache.bind(keys[0], material, []() { return String("shader_type particles;\n"); });
		EXPECT_EQ(cache.users(keys[0]), 1);
		cache.release(keys[0]);
		EXPECT_EQ(cache.size(), 0);
		vs->free(material);
	}
};

TEST_F(MaterialShaderCacheTest, LookupsAgreeWithPlainCountsThroughGrowthAndRemoval) {
	struct Case {
		uint32_t base, stride;
		int keys, steps;
	};
	const Case cases[] = {
		{ 0, 1, 12, 400 }, // the particles case: a dozen small keys
		{ 0, 1, 200, 3000 }, // many keys: the table grows several times
		{ 5, uint32_t(1) << 20, 64, 2000 }, // keys differing only in high bits
		{ 0, uint32_t(1) << 26, 40, 1500 }, // keys that wrap around, the invalid mark among them
	};
	uint32_t seed = 1;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "stride " << c.stride << ", " << c.keys << " keys");
		run_against_model<uint32_t>(c.base, c.stride, c.keys, c.steps, seed++);
	}
	run_against_model<uint64_t>(3, uint64_t(1) << 40, 80, 2000, seed++);
	run_against_model<uint64_t>(0, 1, 300, 3000, seed++);
}

TEST_F(MaterialShaderCacheTest, ReleaseOfAnUnknownKeyChangesNothing) {
	MaterialShaderCache<uint32_t> cache;
	const RID material = vs->material_create();
	cache.release(7);
	EXPECT_EQ(cache.size(), 0);
	cache.bind(7, material, []() { return String("shader_type particles;\n"); });
	const RID shader = vs->material_get_shader(material);
	ASSERT_NE(shader, RID());
	cache.release(8);
	cache.unbind(9, material);
	EXPECT_EQ(cache.users(7), 1);
	EXPECT_EQ(vs->material_get_shader(material), shader) << "unbinding an unknown key sent nothing";
	cache.unbind(7, material);
	EXPECT_EQ(cache.size(), 0);
	EXPECT_EQ(vs->material_get_shader(material), RID());
	vs->free(material);
}

} // namespace
