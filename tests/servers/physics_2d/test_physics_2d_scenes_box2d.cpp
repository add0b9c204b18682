// A box dropped on the ground, stepped through our server and through Box2D (libbox2d-dev)
// at 20 pixels to the metre: both rest at the same height, within our allowed penetration
// and Box2D's linear slop (its skins taken off), and both fall asleep.

#include "tests/servers/physics_2d/physics_2d_scene_fixture.h"

#ifdef ZARVO_HAS_BOX2D
#include <box2d/box2d.h>
#endif

namespace {

class Physics2DSceneBox2D : public Physics2DSceneFixture {};

} // namespace

#ifdef ZARVO_HAS_BOX2D

TEST_P(Physics2DSceneBox2D, ADroppedBoxRestsWhereBox2DsDoesAndSleeps) {
	const float scale = 20.0f; // Pixels per metre.
	const float dt = 1.0f / 60.0f;
	const int steps = 240;

	b2World world(b2Vec2(0, 9.8f));
	b2BodyDef ground_def;
	ground_def.position.Set(0, 0.5f);
	b2Body *ground = world.CreateBody(&ground_def);
	b2PolygonShape ground_box;
	ground_box.SetAsBox(10, 0.5f);
	ground->CreateFixture(&ground_box, 0);
	b2BodyDef box_def;
	box_def.type = b2_dynamicBody;
	box_def.position.Set(0, -2);
	b2Body *box2d_box = world.CreateBody(&box_def);
	b2PolygonShape box_shape;
	box_shape.SetAsBox(0.5f, 0.5f);
	b2FixtureDef fixture;
	fixture.shape = &box_shape;
	fixture.density = 1;
	fixture.friction = 1;
	box2d_box->CreateFixture(&fixture);

	RID s = space(9.8f * scale);
	body(s, Physics2DServer::BODY_MODE_STATIC, Vector2(0, 0.5f * scale), rectangle(Vector2(10, 0.5f) * scale));
	RID ours = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(0, -2 * scale), rectangle(Vector2(0.5f, 0.5f) * scale));

	for (int i = 0; i < steps; i++) {
		world.Step(dt, 8, 3);
		frame(dt);
	}
	// Box2D keeps its polygons a skin apart (b2_polygonRadius each): without the skins its
	// box would sit that much lower.
	const float theirs_y = box2d_box->GetPosition().y + 2 * b2_polygonRadius;
	const float ours_y = origin(ours).y / scale;
	const float allowed = 0.3f / scale + b2_linearSlop;
	EXPECT_NEAR(ours_y, theirs_y, allowed);
	EXPECT_NEAR(ours_y, -0.5f, allowed);
	EXPECT_FALSE(box2d_box->IsAwake());
	EXPECT_TRUE(sleeping(ours));
}

ZARVO_PHYSICS_2D_SCENES(Physics2DSceneBox2D);

#endif
