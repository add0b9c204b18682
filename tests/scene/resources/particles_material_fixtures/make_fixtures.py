#!/usr/bin/env python3
"""Writes the expected particles shader texts of ParticlesMaterial for a table of settings.

Written apart from the engine's generator, piece by piece in the order the text is
built, so that a slip in either (a piece out of place, a condition on the wrong
setting) shows as a difference. Run it from this folder:
    python3 make_fixtures.py
Each case names the settings that differ from a new material: the emission shape, the
flags, which curve textures are set ("params"), and the colour ramp, trail modifiers and
emission colour texture.
"""

PARAMS = ["initial_linear_velocity", "angular_velocity", "orbit_velocity", "linear_accel", "radial_accel",
          "tangential_accel", "damping", "angle", "scale", "hue_variation", "anim_speed", "anim_offset"]

CASES = {
    "default": {},
    "sphere": {"shape": "sphere"},
    "box": {"shape": "box"},
    "points_colors": {"shape": "points", "emission_colors": True},
    "directed_points": {"shape": "directed_points"},
    "directed_points_2d": {"shape": "directed_points", "flags": {"disable_z"}},
    "ring": {"shape": "ring"},
    "2d": {"flags": {"disable_z"}},
    "2d_align_y": {"flags": {"disable_z", "align_y"}},
    "align_y_rotate_y": {"flags": {"align_y", "rotate_y"}},
    "ramp_trails": {"color_ramp": True, "trail_size": True, "trail_color": True},
    "all_curves": {"params": set(PARAMS)},
    "all_curves_2d": {"params": set(PARAMS), "flags": {"disable_z"}},
}


def generate(case):
    shape = case.get("shape", "point")
    flags = case.get("flags", set())
    params = case.get("params", set())
    two_d = "disable_z" in flags
    colors = case.get("emission_colors", False)
    out = []
    add = out.extend

    def curve(name, texture, at, default="0.0", indent="\t\t"):
        var = "tex_" + texture.replace("_texture", "")
        if name in params:
            out.append("%sfloat %s = textureLod(%s, vec2(%s, 0.0), 0.0).r;\n" % (indent, var, texture, at))
        else:
            out.append("%sfloat %s = %s;\n" % (indent, var, default))

    # 1. Header and value uniforms.
    out.append("shader_type particles;\n")
    for u in ["vec3 direction", "float spread", "float flatness", "float initial_linear_velocity",
              "float initial_angle", "float angular_velocity", "float orbit_velocity", "float linear_accel",
              "float radial_accel", "float tangent_accel", "float damping", "float scale", "float hue_variation",
              "float anim_speed", "float anim_offset", "float initial_linear_velocity_random",
              "float initial_angle_random", "float angular_velocity_random", "float orbit_velocity_random",
              "float linear_accel_random", "float radial_accel_random", "float tangent_accel_random",
              "float damping_random", "float scale_random", "float hue_variation_random",
              "float anim_speed_random", "float anim_offset_random", "float lifetime_randomness"]:
        out.append("uniform %s;\n" % u)

    # 2. Emission uniforms.
    if shape == "sphere":
        out.append("uniform float emission_sphere_radius;\n")
    elif shape == "box":
        out.append("uniform vec3 emission_box_extents;\n")
    elif shape in ("points", "directed_points"):
        if shape == "directed_points":
            out.append("uniform sampler2D emission_texture_normal : hint_black;\n")
        out.append("uniform sampler2D emission_texture_points : hint_black;\n")
        out.append("uniform int emission_texture_point_count;\n")
        if colors:
            out.append("uniform sampler2D emission_texture_color : hint_white;\n")
    elif shape == "ring":
        add(["uniform float ring_radius = 2.0;\n", "uniform float ring_height = 1.0;\n",
             "uniform float ring_inner_radius = 0.0;\n", "uniform vec3 ring_axis = vec3(0.0, 0.0, 1.0);\n"])

    # 3.
    add(["uniform vec4 color_value : hint_color;\n", "uniform int trail_divisor;\n", "uniform vec3 gravity;\n"])

    # 4. Texture uniforms.
    if case.get("color_ramp"):
        out.append("uniform sampler2D color_ramp;\n")
    for name, texture in [("initial_linear_velocity", "linear_velocity_texture"),
                          ("orbit_velocity", "orbit_velocity_texture"),
                          ("angular_velocity", "angular_velocity_texture"),
                          ("linear_accel", "linear_accel_texture"), ("radial_accel", "radial_accel_texture"),
                          ("tangential_accel", "tangent_accel_texture"), ("damping", "damping_texture"),
                          ("angle", "angle_texture"), ("scale", "scale_texture"),
                          ("hue_variation", "hue_variation_texture"), ("anim_speed", "anim_speed_texture"),
                          ("anim_offset", "anim_offset_texture")]:
        if name in params:
            out.append("uniform sampler2D %s;\n" % texture)
    if case.get("trail_size"):
        out.append("uniform sampler2D trail_size_modifier;\n")
    if case.get("trail_color"):
        out.append("uniform sampler2D trail_color_modifier;\n")

    # 5. Functions.
    add(["\n\n",
         "float rand_from_seed(inout uint seed) {\n",
         "\tint k;\n",
         "\tint s = int(seed);\n",
         "\tif (s == 0)\n",
         "\ts = 305420679;\n",
         "\tk = s / 127773;\n",
         "\ts = 16807 * (s - k * 127773) - 2836 * k;\n",
         "\tif (s < 0)\n",
         "\t\ts += 2147483647;\n",
         "\tseed = uint(s);\n",
         "\treturn float(seed % uint(65536)) / 65535.0;\n",
         "}\n",
         "\n",
         "float rand_from_seed_m1_p1(inout uint seed) {\n",
         "\treturn rand_from_seed(seed) * 2.0 - 1.0;\n",
         "}\n",
         "\n",
         "uint hash(uint x) {\n",
         "\tx = ((x >> uint(16)) ^ x) * uint(73244475);\n",
         "\tx = ((x >> uint(16)) ^ x) * uint(73244475);\n",
         "\tx = (x >> uint(16)) ^ x;\n",
         "\treturn x;\n",
         "}\n",
         "\n"])

    # 6. Start of vertex().
    add(["void vertex() {\n",
         "\tuint base_number = NUMBER / uint(trail_divisor);\n",
         "\tuint alt_seed = hash(base_number + uint(1) + RANDOM_SEED);\n",
         "\tfloat angle_rand = rand_from_seed(alt_seed);\n",
         "\tfloat scale_rand = rand_from_seed(alt_seed);\n",
         "\tfloat hue_rot_rand = rand_from_seed(alt_seed);\n",
         "\tfloat anim_offset_rand = rand_from_seed(alt_seed);\n",
         "\tfloat pi = 3.14159;\n",
         "\tfloat degree_to_rad = pi / 180.0;\n",
         "\n"])

    # 7. Emission point lookup.
    if shape in ("points", "directed_points"):
        add(["\tint point = min(emission_texture_point_count - 1, int(rand_from_seed(alt_seed) * float(emission_texture_point_count)));\n",
             "\tivec2 emission_tex_size = textureSize(emission_texture_points, 0);\n",
             "\tivec2 emission_tex_ofs = ivec2(point % emission_tex_size.x, point / emission_tex_size.x);\n"])

    # 8. End of life.
    add(["\tbool restart = false;\n",
         "\tfloat tv = 0.0;\n",
         "\tif (CUSTOM.y > CUSTOM.w) {\n",
         "\t\trestart = true;\n",
         "\t\ttv = 1.0;\n",
         "\t}\n\n",
         "\tif (RESTART || restart) {\n"])

    # 9. Spawn samples at time 0.
    curve("initial_linear_velocity", "linear_velocity_texture", "0.0")
    curve("angle", "angle_texture", "0.0")
    curve("anim_offset", "anim_offset_texture", "0.0")
    out.append("\t\tfloat spread_rad = spread * degree_to_rad;\n")

    # 10. Direction and initial velocity.
    if two_d:
        add(["\t\tfloat angle1_rad = rand_from_seed_m1_p1(alt_seed) * spread_rad;\n",
             "\t\tangle1_rad += direction.x != 0.0 ? atan(direction.y, direction.x) : sign(direction.y) * (pi / 2.0);\n",
             "\t\tvec3 rot = vec3(cos(angle1_rad), sin(angle1_rad), 0.0);\n",
             "\t\tVELOCITY = rot * initial_linear_velocity * mix(1.0, rand_from_seed(alt_seed), initial_linear_velocity_random);\n"])
    else:
        add(["\t\tfloat angle1_rad = rand_from_seed_m1_p1(alt_seed) * spread_rad;\n",
             "\t\tfloat angle2_rad = rand_from_seed_m1_p1(alt_seed) * spread_rad * (1.0 - flatness);\n",
             "\t\tvec3 direction_xz = vec3(sin(angle1_rad), 0.0, cos(angle1_rad));\n",
             "\t\tvec3 direction_yz = vec3(0.0, sin(angle2_rad), cos(angle2_rad));\n",
             "\t\tdirection_yz.z = direction_yz.z / max(0.0001,sqrt(abs(direction_yz.z))); // better uniform distribution\n",
             "\t\tvec3 spread_direction = vec3(direction_xz.x * direction_yz.z, direction_yz.y, direction_xz.z * direction_yz.z);\n",
             "\t\tvec3 direction_nrm = normalize(direction);\n",
             "\t\t// rotate spread to direction\n",
             "\t\tvec3 binormal = cross(vec3(0.0, 1.0, 0.0), direction_nrm);\n",
             "\t\tif (length(binormal) < 0.0001) {\n",
             "\t\t\t// direction is parallel to Y. Choose Z as the binormal.\n",
             "\t\t\tbinormal = vec3(0.0, 0.0, 1.0);\n",
             "\t\t}\n",
             "\t\tbinormal = normalize(binormal);\n",
             "\t\tvec3 normal = cross(binormal, direction_nrm);\n",
             "\t\tspread_direction = binormal * spread_direction.x + normal * spread_direction.y + direction_nrm * spread_direction.z;\n",
             "\t\tVELOCITY = spread_direction * initial_linear_velocity * mix(1.0, rand_from_seed(alt_seed), initial_linear_velocity_random);\n"])

    # 11. Spawn angle, age, animation offset.
    add(["\t\tfloat base_angle = (initial_angle + tex_angle) * mix(1.0, angle_rand, initial_angle_random);\n",
         "\t\tCUSTOM.x = base_angle * degree_to_rad;\n",
         "\t\tCUSTOM.y = 0.0;\n",
         "\t\tCUSTOM.w = (1.0 - lifetime_randomness * rand_from_seed(alt_seed));\n",
         "\t\tCUSTOM.z = (anim_offset + tex_anim_offset) * mix(1.0, anim_offset_rand, anim_offset_random);\n"])

    # 12. Spawn position.
    if shape == "sphere":
        add(["\t\tfloat s = rand_from_seed(alt_seed) * 2.0 - 1.0;\n",
             "\t\tfloat t = rand_from_seed(alt_seed) * 2.0 * pi;\n",
             "\t\tfloat radius = emission_sphere_radius * sqrt(1.0 - s * s);\n",
             "\t\tTRANSFORM[3].xyz = vec3(radius * cos(t), radius * sin(t), emission_sphere_radius * s);\n"])
    elif shape == "box":
        out.append("\t\tTRANSFORM[3].xyz = vec3(rand_from_seed(alt_seed) * 2.0 - 1.0, rand_from_seed(alt_seed) * 2.0 - 1.0, rand_from_seed(alt_seed) * 2.0 - 1.0) * emission_box_extents;\n")
    elif shape in ("points", "directed_points"):
        out.append("\t\tTRANSFORM[3].xyz = texelFetch(emission_texture_points, emission_tex_ofs, 0).xyz;\n")
        if shape == "directed_points":
            if two_d:
                add(["\t\tmat2 rotm;",
                     "\t\trotm[0] = texelFetch(emission_texture_normal, emission_tex_ofs, 0).xy;\n",
                     "\t\trotm[1] = rotm[0].yx * vec2(1.0, -1.0);\n",
                     "\t\tVELOCITY.xy = rotm * VELOCITY.xy;\n"])
            else:
                add(["\t\tvec3 normal = texelFetch(emission_texture_normal, emission_tex_ofs, 0).xyz;\n",
                     "\t\tvec3 v0 = abs(normal.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);\n",
                     "\t\tvec3 tangent = normalize(cross(v0, normal));\n",
                     "\t\tvec3 bitangent = normalize(cross(tangent, normal));\n",
                     "\t\tVELOCITY = mat3(tangent, bitangent, normal) * VELOCITY;\n"])
    elif shape == "ring":
        add(["\t\tfloat ring_spawn_angle = rand_from_seed(alt_seed) * 2.0 * pi;\n",
             "\t\tfloat ring_random_radius = rand_from_seed(alt_seed) * (ring_radius - ring_inner_radius) + ring_inner_radius;\n",
             "\t\tvec3 axis = normalize(ring_axis);\n",
             "\t\tvec3 ortho_axis = vec3(0.0);\n",
             "\t\tif (axis == vec3(1.0, 0.0, 0.0)) {\n",
             "\t\t\tortho_axis = cross(axis, vec3(0.0, 1.0, 0.0));\n",
             "\t\t} else {\n",
             " \t\t\tortho_axis = cross(axis, vec3(1.0, 0.0, 0.0));\n",
             "\t\t}\n",
             "\t\tortho_axis = normalize(ortho_axis);\n",
             "\t\tfloat s = sin(ring_spawn_angle);\n",
             "\t\tfloat c = cos(ring_spawn_angle);\n",
             "\t\tfloat oc = 1.0 - c;\n",
             "\t\tortho_axis = mat3(\n",
             "\t\t\tvec3(c + axis.x * axis.x * oc, axis.x * axis.y * oc - axis.z * s, axis.x * axis.z *oc + axis.y * s),\n",
             "\t\t\tvec3(axis.x * axis.y * oc + s * axis.z, c + axis.y * axis.y * oc, axis.y * axis.z * oc - axis.x * s),\n",
             "\t\t\tvec3(axis.z * axis.x * oc - axis.y * s, axis.z * axis.y * oc + axis.x * s, c + axis.z * axis.z * oc)\n",
             "\t\t\t) * ortho_axis;\n",
             "\t\tortho_axis = normalize(ortho_axis);\n",
             "\t\tTRANSFORM[3].xyz = ortho_axis * ring_random_radius + (rand_from_seed(alt_seed) * ring_height - ring_height / 2.0) * axis;\n"])

    # 13. End of the spawn block.
    add(["\t\tVELOCITY = (EMISSION_TRANSFORM * vec4(VELOCITY, 0.0)).xyz;\n",
         "\t\tTRANSFORM = EMISSION_TRANSFORM * TRANSFORM;\n"])
    if two_d:
        add(["\t\tVELOCITY.z = 0.0;\n", "\t\tTRANSFORM[3].z = 0.0;\n"])
    add(["\t} else {\n",
         "\t\tCUSTOM.y += DELTA / LIFETIME;\n",
         "\t\ttv = CUSTOM.y / CUSTOM.w;\n"])

    # 14. Update samples at tv.
    curve("initial_linear_velocity", "linear_velocity_texture", "tv")
    if two_d:
        curve("orbit_velocity", "orbit_velocity_texture", "tv")
    curve("angular_velocity", "angular_velocity_texture", "tv")
    curve("linear_accel", "linear_accel_texture", "tv")
    curve("radial_accel", "radial_accel_texture", "tv")
    curve("tangential_accel", "tangent_accel_texture", "tv")
    curve("damping", "damping_texture", "tv")
    curve("angle", "angle_texture", "tv")
    curve("anim_speed", "anim_speed_texture", "tv")
    curve("anim_offset", "anim_offset_texture", "tv")

    # 15. Forces.
    add(["\t\tvec3 force = gravity;\n", "\t\tvec3 pos = TRANSFORM[3].xyz;\n"])
    if two_d:
        out.append("\t\tpos.z = 0.0;\n")
    add(["\t\t// apply linear acceleration\n",
         "\t\tforce += length(VELOCITY) > 0.0 ? normalize(VELOCITY) * (linear_accel + tex_linear_accel) * mix(1.0, rand_from_seed(alt_seed), linear_accel_random) : vec3(0.0);\n",
         "\t\t// apply radial acceleration\n",
         "\t\tvec3 org = EMISSION_TRANSFORM[3].xyz;\n",
         "\t\tvec3 diff = pos - org;\n",
         "\t\tforce += length(diff) > 0.0 ? normalize(diff) * (radial_accel + tex_radial_accel) * mix(1.0, rand_from_seed(alt_seed), radial_accel_random) : vec3(0.0);\n",
         "\t\t// apply tangential acceleration;\n"])
    if two_d:
        out.append("\t\tforce += length(diff.yx) > 0.0 ? vec3(normalize(diff.yx * vec2(-1.0, 1.0)), 0.0) * ((tangent_accel + tex_tangent_accel) * mix(1.0, rand_from_seed(alt_seed), tangent_accel_random)) : vec3(0.0);\n")
    else:
        add(["\t\tvec3 crossDiff = cross(normalize(diff), normalize(gravity));\n",
             "\t\tforce += length(crossDiff) > 0.0 ? normalize(crossDiff) * ((tangent_accel + tex_tangent_accel) * mix(1.0, rand_from_seed(alt_seed), tangent_accel_random)) : vec3(0.0);\n"])
    add(["\t\t// apply attractor forces\n", "\t\tVELOCITY += force * DELTA;\n", "\t\t// orbit velocity\n"])

    # 16. Orbit (2D).
    if two_d:
        add(["\t\tfloat orbit_amount = (orbit_velocity + tex_orbit_velocity) * mix(1.0, rand_from_seed(alt_seed), orbit_velocity_random);\n",
             "\t\tif (orbit_amount != 0.0) {\n",
             "\t\t     float ang = orbit_amount * DELTA * pi * 2.0;\n",
             "\t\t     mat2 rot = mat2(vec2(cos(ang), -sin(ang)), vec2(sin(ang), cos(ang)));\n",
             "\t\t     TRANSFORM[3].xy -= diff.xy;\n",
             "\t\t     TRANSFORM[3].xy += rot * diff.xy;\n",
             "\t\t}\n"])

    # 17. Velocity curve and damping.
    if "initial_linear_velocity" in params:
        out.append("\t\tVELOCITY = normalize(VELOCITY) * tex_linear_velocity;\n")
    add(["\t\tif (damping + tex_damping > 0.0) {\n",
         "\t\t\tfloat v = length(VELOCITY);\n",
         "\t\t\tfloat damp = (damping + tex_damping) * mix(1.0, rand_from_seed(alt_seed), damping_random);\n",
         "\t\t\tv -= damp * DELTA;\n",
         "\t\t\tif (v < 0.0) {\n",
         "\t\t\t\tVELOCITY = vec3(0.0);\n",
         "\t\t\t} else {\n",
         "\t\t\t\tVELOCITY = normalize(VELOCITY) * v;\n",
         "\t\t\t}\n",
         "\t\t}\n"])

    # 18. Angle and animation.
    add(["\t\tfloat base_angle = (initial_angle + tex_angle) * mix(1.0, angle_rand, initial_angle_random);\n",
         "\t\tbase_angle += CUSTOM.y * LIFETIME * (angular_velocity + tex_angular_velocity) * mix(1.0, rand_from_seed(alt_seed) * 2.0 - 1.0, angular_velocity_random);\n",
         "\t\tCUSTOM.x = base_angle * degree_to_rad;\n",
         "\t\tCUSTOM.z = (anim_offset + tex_anim_offset) * mix(1.0, anim_offset_rand, anim_offset_random) + CUSTOM.y * (anim_speed + tex_anim_speed) * mix(1.0, rand_from_seed(alt_seed), anim_speed_random);\n",
         "\t}\n"])

    # 19. Scale and hue samples, colour.
    curve("scale", "scale_texture", "tv", "1.0", "\t")
    curve("hue_variation", "hue_variation_texture", "tv", "0.0", "\t")
    add(["\tfloat hue_rot_angle = (hue_variation + tex_hue_variation) * pi * 2.0 * mix(1.0, hue_rot_rand * 2.0 - 1.0, hue_variation_random);\n",
         "\tfloat hue_rot_c = cos(hue_rot_angle);\n",
         "\tfloat hue_rot_s = sin(hue_rot_angle);\n",
         "\tmat4 hue_rot_mat = mat4(vec4(0.299, 0.587, 0.114, 0.0),\n",
         "\t\t\tvec4(0.299, 0.587, 0.114, 0.0),\n",
         "\t\t\tvec4(0.299, 0.587, 0.114, 0.0),\n",
         "\t\t\tvec4(0.000, 0.000, 0.000, 1.0)) +\n",
         "\t\tmat4(vec4(0.701, -0.587, -0.114, 0.0),\n",
         "\t\t\tvec4(-0.299, 0.413, -0.114, 0.0),\n",
         "\t\t\tvec4(-0.300, -0.588, 0.886, 0.0),\n",
         "\t\t\tvec4(0.000, 0.000, 0.000, 0.0)) * hue_rot_c +\n",
         "\t\tmat4(vec4(0.168, 0.330, -0.497, 0.0),\n",
         "\t\t\tvec4(-0.328, 0.035,  0.292, 0.0),\n",
         "\t\t\tvec4(1.250, -1.050, -0.203, 0.0),\n",
         "\t\t\tvec4(0.000, 0.000, 0.000, 0.0)) * hue_rot_s;\n"])
    if case.get("color_ramp"):
        out.append("\tCOLOR = hue_rot_mat * textureLod(color_ramp, vec2(tv, 0.0), 0.0);\n")
    else:
        out.append("\tCOLOR = hue_rot_mat * color_value;\n")
    if colors and shape in ("points", "directed_points"):
        out.append("\tCOLOR *= texelFetch(emission_texture_color, emission_tex_ofs, 0);\n")
    if case.get("trail_color"):
        add(["\tif (trail_divisor > 1) {\n",
             "\t\tCOLOR *= textureLod(trail_color_modifier, vec2(float(int(NUMBER) % trail_divisor) / float(trail_divisor - 1), 0.0), 0.0);\n",
             "\t}\n"])
    out.append("\n")

    # 20. Orientation.
    align = ["\tif (length(VELOCITY) > 0.0) {\n", "\t\tTRANSFORM[1].xyz = normalize(VELOCITY);\n", "\t} else {\n",
             "\t\tTRANSFORM[1].xyz = normalize(TRANSFORM[1].xyz);\n", "\t}\n"]
    if two_d:
        if "align_y" in flags:
            add(align)
            out.append("\tTRANSFORM[0].xyz = normalize(cross(TRANSFORM[1].xyz, TRANSFORM[2].xyz));\n")
        else:
            add(["\tTRANSFORM[0] = vec4(cos(CUSTOM.x), -sin(CUSTOM.x), 0.0, 0.0);\n",
                 "\tTRANSFORM[1] = vec4(sin(CUSTOM.x), cos(CUSTOM.x), 0.0, 0.0);\n"])
        out.append("\tTRANSFORM[2] = vec4(0.0, 0.0, 1.0, 0.0);\n")
    else:
        if "align_y" in flags:
            add(align)
            add(["\tif (TRANSFORM[1].xyz == normalize(TRANSFORM[0].xyz)) {\n",
                 "\t\tTRANSFORM[0].xyz = normalize(cross(normalize(TRANSFORM[1].xyz), normalize(TRANSFORM[2].xyz)));\n",
                 "\t\tTRANSFORM[2].xyz = normalize(cross(normalize(TRANSFORM[0].xyz), normalize(TRANSFORM[1].xyz)));\n",
                 "\t} else {\n",
                 "\t\tTRANSFORM[2].xyz = normalize(cross(normalize(TRANSFORM[0].xyz), normalize(TRANSFORM[1].xyz)));\n",
                 "\t\tTRANSFORM[0].xyz = normalize(cross(normalize(TRANSFORM[1].xyz), normalize(TRANSFORM[2].xyz)));\n",
                 "\t}\n"])
        else:
            add(["\tTRANSFORM[0].xyz = normalize(TRANSFORM[0].xyz);\n",
                 "\tTRANSFORM[1].xyz = normalize(TRANSFORM[1].xyz);\n",
                 "\tTRANSFORM[2].xyz = normalize(TRANSFORM[2].xyz);\n"])
        if "rotate_y" in flags:
            out.append("\tTRANSFORM = mat4(vec4(cos(CUSTOM.x), 0.0, -sin(CUSTOM.x), 0.0), vec4(0.0, 1.0, 0.0, 0.0), vec4(sin(CUSTOM.x), 0.0, cos(CUSTOM.x), 0.0), vec4(0.0, 0.0, 0.0, 1.0));\n")

    # 21. Scale.
    add(["\tfloat base_scale = tex_scale * mix(scale, 1.0, scale_random * scale_rand);\n",
         "\tif (base_scale < 0.000001) {\n",
         "\t\tbase_scale = 0.000001;\n",
         "\t}\n"])
    if case.get("trail_size"):
        add(["\tif (trail_divisor > 1) {\n",
             "\t\tbase_scale *= textureLod(trail_size_modifier, vec2(float(int(NUMBER) % trail_divisor) / float(trail_divisor - 1), 0.0), 0.0).r;\n",
             "\t}\n"])
    add(["\tTRANSFORM[0].xyz *= base_scale;\n", "\tTRANSFORM[1].xyz *= base_scale;\n", "\tTRANSFORM[2].xyz *= base_scale;\n"])

    # 22. End.
    if two_d:
        add(["\tVELOCITY.z = 0.0;\n", "\tTRANSFORM[3].z = 0.0;\n"])
    add(["\tif (CUSTOM.y > CUSTOM.w) {", "\t\tACTIVE = false;\n", "\t}\n", "}\n", "\n"])
    return "".join(out)


if __name__ == "__main__":
    for name, case in CASES.items():
        with open(name + ".shader", "w", newline="") as f:
            f.write(generate(case))
