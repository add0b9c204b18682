#!/usr/bin/env python3
"""Writes the expected shader texts of SpatialMaterial for a table of settings.

Written apart from the engine's generator, fragment by fragment in the order the text
is built, so that a slip in either shows as a difference. Run it from this folder:
    python3 make_fixtures.py
Each case gives the settings that differ from a new material; "reduced" is the back
end's answer (the headless one is reduced).
"""

CASES = {
    "default": {},
    "default_full": {"reduced": False},
    "refraction_normal_map": {"features": {"refraction", "normal_mapping"}, "depth_draw": "disabled"},
    "refraction_transparent": {"features": {"refraction", "transparent"}},
    "uv1_triplanar": {
        "flags": {"uv1_triplanar", "triplanar_world"},
        "features": {"normal_mapping", "emission", "rim", "clearcoat", "anisotropy", "ambient_occlusion",
                     "depth_mapping", "subsurface_scattering", "transmission", "refraction", "detail"},
        "metallic_texture": True, "roughness_texture": True, "reduced": False,
    },
    "detail_uv2_triplanar_uv1": {"flags": {"uv1_triplanar"}, "features": {"detail"}, "detail_uv": 2,
                                 "detail_blend": "add"},
    "detail_uv2_triplanar_uv2": {"flags": {"uv2_triplanar"}, "features": {"detail", "emission", "ambient_occlusion"},
                                 "detail_uv": 2, "detail_blend": "mul", "more_flags": {"emission_on_uv2", "ao_on_uv2"}},
    "detail_uv2_parallax": {"features": {"detail", "depth_mapping"}, "detail_uv": 2, "deep_parallax": True,
                            "detail_blend": "sub", "reduced": False},
    "parallax_reduced": {"features": {"depth_mapping"}, "deep_parallax": True},
    "parallax_simple": {"features": {"depth_mapping"}, "reduced": False},
    "particle_billboard": {"billboard": "particles"},
    "billboard_keep_scale": {"billboard": "enabled", "flags": {"billboard_keep_scale"}},
    "fixed_size_y_billboard": {"billboard": "fixed_y", "flags": {"fixed_size"}},
    "fixed_size_y_billboard_keep_scale": {"billboard": "fixed_y", "flags": {"fixed_size", "billboard_keep_scale"}},
    "alpha_scissor": {"flags": {"use_alpha_scissor"}},
    "pixel_dither_reduced": {"distance_fade": "pixel_dither"},
    "pixel_dither_full": {"distance_fade": "pixel_dither", "reduced": False},
    "object_dither_reduced": {"distance_fade": "object_dither"},
    "object_dither_full": {"distance_fade": "object_dither", "reduced": False},
    "pixel_alpha_proximity_grow": {"distance_fade": "pixel_alpha", "proximity_fade": True, "grow": True},
    "vertex_color_unshaded": {"flags": {"unshaded", "albedo_from_vertex_color", "srgb_vertex_color",
                                        "albedo_texture_force_srgb"}, "features": {"transparent"}},
    "render_flags": {"flags": {"disable_depth_test", "use_vertex_lighting", "dont_receive_shadows",
                               "disable_ambient_light", "ensure_correct_normals", "use_shadow_to_opacity",
                               "use_point_size"}, "blend": "add", "cull": "disabled"},
    "forced_vertex_shading": {"force_vertex_shading": True, "emission_op": "multiply", "features": {"emission"}},
}


def generate(case):
    features = set(case.get("features", set()))
    flags = set(case.get("flags", set())) | set(case.get("more_flags", set()))
    reduced = case.get("reduced", True)
    t1 = "uv1_triplanar" in flags
    t2 = "uv2_triplanar" in flags
    vertex_lighting = "use_vertex_lighting" in flags or case.get("force_vertex_shading", False)
    detail_uv = case.get("detail_uv", 1)
    billboard = case.get("billboard", "disabled")
    distance_fade = case.get("distance_fade", "disabled")
    proximity = case.get("proximity_fade", False)
    grow = case.get("grow", False)
    metallic_tex = case.get("metallic_texture", False)
    roughness_tex = case.get("roughness_texture", False)
    out = []
    add = out.append

    def sample(texture, uv1=True):
        if uv1:
            if t1:
                return "triplanar_texture(" + texture + ",uv1_power_normal,uv1_triplanar_pos)"
            return "texture(" + texture + ",base_uv)"
        if t2:
            return "triplanar_texture(" + texture + ",uv2_power_normal,uv2_triplanar_pos)"
        return "texture(" + texture + ",base_uv2)"

    add("shader_type spatial;\nrender_mode ")
    add("blend_" + case.get("blend", "mix"))
    if "refraction" in features:
        add(",depth_draw_always")
    else:
        add({"opaque": ",depth_draw_opaque", "always": ",depth_draw_always", "disabled": ",depth_draw_never",
             "prepass": ",depth_draw_alpha_prepass"}[case.get("depth_draw", "opaque")])
    add(",cull_" + case.get("cull", "back"))
    add(",diffuse_" + case.get("diffuse", "burley"))
    add(",specular_" + case.get("specular", "schlick_ggx"))
    if "unshaded" in flags:
        add(",unshaded")
    if "disable_depth_test" in flags:
        add(",depth_test_disable")
    if vertex_lighting:
        add(",vertex_lighting")
    if "triplanar_world" in flags and (t1 or t2):
        add(",world_vertex_coords")
    if "dont_receive_shadows" in flags:
        add(",shadows_disabled")
    if "disable_ambient_light" in flags:
        add(",ambient_light_disabled")
    if "ensure_correct_normals" in flags:
        add(",ensure_correct_normals")
    if "use_shadow_to_opacity" in flags:
        add(",shadow_to_opacity")
    add(";\n")

    add("uniform vec4 albedo : hint_color;\n")
    add("uniform sampler2D texture_albedo : hint_albedo;\n")
    add("uniform float specular;\n")
    add("uniform float metallic;\n")
    if grow:
        add("uniform float grow;\n")
    if proximity:
        add("uniform float proximity_fade_distance;\n")
    if distance_fade != "disabled":
        add("uniform float distance_fade_min;\n")
        add("uniform float distance_fade_max;\n")
    if "use_alpha_scissor" in flags:
        add("uniform float alpha_scissor_threshold;\n")
    add("uniform float roughness : hint_range(0,1);\n")
    add("uniform float point_size : hint_range(0,128);\n")
    if metallic_tex:
        add("uniform sampler2D texture_metallic : hint_white;\n")
        add("uniform vec4 metallic_texture_channel;\n")
    if roughness_tex:
        add("uniform sampler2D texture_roughness : hint_white;\n")
        add("uniform vec4 roughness_texture_channel;\n")
    if billboard == "particles":
        add("uniform int particles_anim_h_frames;\n")
        add("uniform int particles_anim_v_frames;\n")
        add("uniform bool particles_anim_loop;\n")
    if "emission" in features:
        add("uniform sampler2D texture_emission : hint_black_albedo;\n")
        add("uniform vec4 emission : hint_color;\n")
        add("uniform float emission_energy;\n")
    if "refraction" in features:
        add("uniform sampler2D texture_refraction;\n")
        add("uniform float refraction : hint_range(-16,16);\n")
        add("uniform vec4 refraction_texture_channel;\n")
    if "normal_mapping" in features:
        add("uniform sampler2D texture_normal : hint_normal;\n")
        add("uniform float normal_scale : hint_range(-16,16);\n")
    if "rim" in features:
        add("uniform float rim : hint_range(0,1);\n")
        add("uniform float rim_tint : hint_range(0,1);\n")
        add("uniform sampler2D texture_rim : hint_white;\n")
    if "clearcoat" in features:
        add("uniform float clearcoat : hint_range(0,1);\n")
        add("uniform float clearcoat_gloss : hint_range(0,1);\n")
        add("uniform sampler2D texture_clearcoat : hint_white;\n")
    if "anisotropy" in features:
        add("uniform float anisotropy_ratio : hint_range(0,256);\n")
        add("uniform sampler2D texture_flowmap : hint_aniso;\n")
    if "ambient_occlusion" in features:
        add("uniform sampler2D texture_ambient_occlusion : hint_white;\n")
        add("uniform vec4 ao_texture_channel;\n")
        add("uniform float ao_light_affect;\n")
    if "detail" in features:
        add("uniform sampler2D texture_detail_albedo : hint_albedo;\n")
        add("uniform sampler2D texture_detail_normal : hint_normal;\n")
        add("uniform sampler2D texture_detail_mask : hint_white;\n")
    if "subsurface_scattering" in features:
        add("uniform float subsurface_scattering_strength : hint_range(0,1);\n")
        add("uniform sampler2D texture_subsurface_scattering : hint_white;\n")
    if "transmission" in features:
        add("uniform vec4 transmission : hint_color;\n")
        add("uniform sampler2D texture_transmission : hint_black;\n")
    if "depth_mapping" in features:
        add("uniform sampler2D texture_depth : hint_black;\n")
        add("uniform float depth_scale;\n")
        add("uniform int depth_min_layers;\n")
        add("uniform int depth_max_layers;\n")
        add("uniform vec2 depth_flip;\n")
    if t1:
        add("varying vec3 uv1_triplanar_pos;\n")
    if t2:
        add("varying vec3 uv2_triplanar_pos;\n")
    if t1:
        add("uniform float uv1_blend_sharpness;\n")
        add("varying vec3 uv1_power_normal;\n")
    if t2:
        add("uniform float uv2_blend_sharpness;\n")
        add("varying vec3 uv2_power_normal;\n")
    add("uniform vec3 uv1_scale;\n")
    add("uniform vec3 uv1_offset;\n")
    add("uniform vec3 uv2_scale;\n")
    add("uniform vec3 uv2_offset;\n")
    add("\n\n")

    add("void vertex() {\n")
    if "srgb_vertex_color" in flags:
        add("\tif (!OUTPUT_IS_SRGB) {\n")
        add("\t\tCOLOR.rgb = mix(pow((COLOR.rgb + vec3(0.055)) * (1.0 / (1.0 + 0.055)), vec3(2.4)), "
            "COLOR.rgb * (1.0 / 12.92), lessThan(COLOR.rgb, vec3(0.04045)));\n")
        add("\t}\n")
    if "use_point_size" in flags:
        add("\tPOINT_SIZE=point_size;\n")
    if vertex_lighting:
        add("\tROUGHNESS=roughness;\n")
    if not t1:
        add("\tUV=UV*uv1_scale.xy+uv1_offset.xy;\n")
    keep_scale = "billboard_keep_scale" in flags
    if billboard == "enabled":
        add("\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * mat4(CAMERA_MATRIX[0],CAMERA_MATRIX[1],CAMERA_MATRIX[2],"
            "WORLD_MATRIX[3]);\n")
        if keep_scale:
            add("\tMODELVIEW_MATRIX = MODELVIEW_MATRIX * mat4(vec4(length(WORLD_MATRIX[0].xyz), 0.0, 0.0, 0.0),"
                "vec4(0.0, length(WORLD_MATRIX[1].xyz), 0.0, 0.0),vec4(0.0, 0.0, length(WORLD_MATRIX[2].xyz), 0.0),"
                "vec4(0.0, 0.0, 0.0, 1.0));\n")
    elif billboard == "fixed_y":
        add("\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * mat4(CAMERA_MATRIX[0],WORLD_MATRIX[1],"
            "vec4(normalize(cross(CAMERA_MATRIX[0].xyz,WORLD_MATRIX[1].xyz)), 0.0),WORLD_MATRIX[3]);\n")
        if keep_scale:
            add("\tMODELVIEW_MATRIX = MODELVIEW_MATRIX * mat4(vec4(length(WORLD_MATRIX[0].xyz), 0.0, 0.0, 0.0),"
                "vec4(0.0, 1.0, 0.0, 0.0),vec4(0.0, 0.0, length(WORLD_MATRIX[2].xyz), 0.0), vec4(0.0, 0.0, 0.0, 1.0));\n")
        else:
            add("\tMODELVIEW_MATRIX = MODELVIEW_MATRIX * mat4(vec4(1.0, 0.0, 0.0, 0.0),"
                "vec4(0.0, 1.0/length(WORLD_MATRIX[1].xyz), 0.0, 0.0), vec4(0.0, 0.0, 1.0, 0.0),"
                "vec4(0.0, 0.0, 0.0 ,1.0));\n")
    elif billboard == "particles":
        add("\tmat4 mat_world = mat4(normalize(CAMERA_MATRIX[0])*length(WORLD_MATRIX[0]),"
            "normalize(CAMERA_MATRIX[1])*length(WORLD_MATRIX[0]),normalize(CAMERA_MATRIX[2])*length(WORLD_MATRIX[2]),"
            "WORLD_MATRIX[3]);\n")
        add("\tmat_world = mat_world * mat4( vec4(cos(INSTANCE_CUSTOM.x),-sin(INSTANCE_CUSTOM.x), 0.0, 0.0), "
            "vec4(sin(INSTANCE_CUSTOM.x), cos(INSTANCE_CUSTOM.x), 0.0, 0.0),vec4(0.0, 0.0, 1.0, 0.0),"
            "vec4(0.0, 0.0, 0.0, 1.0));\n")
        add("\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * mat_world;\n")
        add("\tfloat h_frames = float(particles_anim_h_frames);\n")
        add("\tfloat v_frames = float(particles_anim_v_frames);\n")
        add("\tfloat particle_total_frames = float(particles_anim_h_frames * particles_anim_v_frames);\n")
        add("\tfloat particle_frame = floor(INSTANCE_CUSTOM.z * float(particle_total_frames));\n")
        add("\tif (!particles_anim_loop) {\n")
        add("\t\tparticle_frame = clamp(particle_frame, 0.0, particle_total_frames - 1.0);\n")
        add("\t} else {\n")
        add("\t\tparticle_frame = mod(particle_frame, particle_total_frames);\n")
        add("\t}")
        add("\tUV /= vec2(h_frames, v_frames);\n")
        add("\tUV += vec2(mod(particle_frame, h_frames) / h_frames, floor(particle_frame / h_frames) / v_frames);\n")
    if "fixed_size" in flags:
        add("\tif (PROJECTION_MATRIX[3][3] != 0.0) {\n")
        add("\t\tfloat h = abs(1.0 / (2.0 * PROJECTION_MATRIX[1][1]));\n")
        add("\t\tfloat sc = (h * 2.0); //consistent with Y-fov\n")
        add("\t\tMODELVIEW_MATRIX[0]*=sc;\n")
        add("\t\tMODELVIEW_MATRIX[1]*=sc;\n")
        add("\t\tMODELVIEW_MATRIX[2]*=sc;\n")
        add("\t} else {\n")
        add("\t\tfloat sc = -(MODELVIEW_MATRIX)[3].z;\n")
        add("\t\tMODELVIEW_MATRIX[0]*=sc;\n")
        add("\t\tMODELVIEW_MATRIX[1]*=sc;\n")
        add("\t\tMODELVIEW_MATRIX[2]*=sc;\n")
        add("\t}\n")
    if detail_uv == 2 and not t2:
        add("\tUV2=UV2*uv2_scale.xy+uv2_offset.xy;\n")
    if t1 or t2:
        add("\tTANGENT = vec3(0.0,0.0,-1.0) * abs(NORMAL.x);\n")
        add("\tTANGENT+= vec3(1.0,0.0,0.0) * abs(NORMAL.y);\n")
        add("\tTANGENT+= vec3(1.0,0.0,0.0) * abs(NORMAL.z);\n")
        add("\tTANGENT = normalize(TANGENT);\n")
        add("\tBINORMAL = vec3(0.0,-1.0,0.0) * abs(NORMAL.x);\n")
        add("\tBINORMAL+= vec3(0.0,0.0,1.0) * abs(NORMAL.y);\n")
        add("\tBINORMAL+= vec3(0.0,-1.0,0.0) * abs(NORMAL.z);\n")
        add("\tBINORMAL = normalize(BINORMAL);\n")
        if t1:
            add("\tuv1_power_normal=pow(abs(NORMAL),vec3(uv1_blend_sharpness));\n")
            add("\tuv1_power_normal/=dot(uv1_power_normal,vec3(1.0));\n")
            add("\tuv1_triplanar_pos = VERTEX * uv1_scale + uv1_offset;\n")
            add("\tuv1_triplanar_pos *= vec3(1.0,-1.0, 1.0);\n")
        if t2:
            add("\tuv2_power_normal=pow(abs(NORMAL), vec3(uv2_blend_sharpness));\n")
            add("\tuv2_power_normal/=dot(uv2_power_normal,vec3(1.0));\n")
            add("\tuv2_triplanar_pos = VERTEX * uv2_scale + uv2_offset;\n")
            add("\tuv2_triplanar_pos *= vec3(1.0,-1.0, 1.0);\n")
    if grow:
        add("\tVERTEX+=NORMAL*grow;\n")
    add("}\n")
    add("\n\n")
    if t1 or t2:
        add("vec4 triplanar_texture(sampler2D p_sampler,vec3 p_weights,vec3 p_triplanar_pos) {\n")
        add("\tvec4 samp=vec4(0.0);\n")
        add("\tsamp+= texture(p_sampler,p_triplanar_pos.xy) * p_weights.z;\n")
        add("\tsamp+= texture(p_sampler,p_triplanar_pos.xz) * p_weights.y;\n")
        add("\tsamp+= texture(p_sampler,p_triplanar_pos.zy * vec2(-1.0,1.0)) * p_weights.x;\n")
        add("\treturn samp;\n")
        add("}\n")
    add("\n\n")

    add("void fragment() {\n")
    if not t1:
        add("\tvec2 base_uv = UV;\n")
    if (("detail" in features and detail_uv == 2) or ("ambient_occlusion" in features and "ao_on_uv2" in flags)
            or ("emission" in features and "emission_on_uv2" in flags)):
        add("\tvec2 base_uv2 = UV2;\n")
    if not reduced and "depth_mapping" in features and not t1:
        add("\t{\n")
        add("\t\tvec3 view_dir = normalize(normalize(-VERTEX)*mat3(TANGENT*depth_flip.x,-BINORMAL*depth_flip.y,NORMAL));\n")
        if case.get("deep_parallax", False):
            add("\t\tfloat num_layers = mix(float(depth_max_layers),float(depth_min_layers), "
                "abs(dot(vec3(0.0, 0.0, 1.0), view_dir)));\n")
            add("\t\tfloat layer_depth = 1.0 / num_layers;\n")
            add("\t\tfloat current_layer_depth = 0.0;\n")
            add("\t\tvec2 P = view_dir.xy * depth_scale;\n")
            add("\t\tvec2 delta = P / num_layers;\n")
            add("\t\tvec2  ofs = base_uv;\n")
            add("\t\tfloat depth = textureLod(texture_depth, ofs,0.0).r;\n")
            add("\t\tfloat current_depth = 0.0;\n")
            add("\t\twhile(current_depth < depth) {\n")
            add("\t\t\tofs -= delta;\n")
            add("\t\t\tdepth = textureLod(texture_depth, ofs,0.0).r;\n")
            add("\t\t\tcurrent_depth += layer_depth;\n")
            add("\t\t}\n")
            add("\t\tvec2 prev_ofs = ofs + delta;\n")
            add("\t\tfloat after_depth  = depth - current_depth;\n")
            add("\t\tfloat before_depth = textureLod(texture_depth, prev_ofs, 0.0).r - current_depth + layer_depth;\n")
            add("\t\tfloat weight = after_depth / (after_depth - before_depth);\n")
            add("\t\tofs = mix(ofs,prev_ofs,weight);\n")
        else:
            add("\t\tfloat depth = texture(texture_depth, base_uv).r;\n")
            add("\t\tvec2 ofs = base_uv - view_dir.xy / view_dir.z * (depth * depth_scale);\n")
        add("\t\tbase_uv=ofs;\n")
        if "detail" in features and detail_uv == 2:
            add("\t\tbase_uv2-=ofs;\n")
        add("\t}\n")
    if "use_point_size" in flags:
        add("\tvec4 albedo_tex = texture(texture_albedo,POINT_COORD);\n")
    else:
        add("\tvec4 albedo_tex = " + sample("texture_albedo") + ";\n")
    if "albedo_texture_force_srgb" in flags:
        add("\talbedo_tex.rgb = mix(pow((albedo_tex.rgb + vec3(0.055)) * (1.0 / (1.0 + 0.055)),vec3(2.4)),"
            "albedo_tex.rgb.rgb * (1.0 / 12.92),lessThan(albedo_tex.rgb,vec3(0.04045)));\n")
    if "albedo_from_vertex_color" in flags:
        add("\talbedo_tex *= COLOR;\n")
    add("\tALBEDO = albedo.rgb * albedo_tex.rgb;\n")
    if metallic_tex:
        add("\tfloat metallic_tex = dot(" + sample("texture_metallic") + ",metallic_texture_channel);\n")
        add("\tMETALLIC = metallic_tex * metallic;\n")
    else:
        add("\tMETALLIC = metallic;\n")
    if roughness_tex:
        add("\tfloat roughness_tex = dot(" + sample("texture_roughness") + ",roughness_texture_channel);\n")
        add("\tROUGHNESS = roughness_tex * roughness;\n")
    else:
        add("\tROUGHNESS = roughness;\n")
    add("\tSPECULAR = specular;\n")
    if "normal_mapping" in features:
        add("\tNORMALMAP = " + sample("texture_normal") + ".rgb;\n")
        add("\tNORMALMAP_DEPTH = normal_scale;\n")
    if "emission" in features:
        add("\tvec3 emission_tex = " + sample("texture_emission", "emission_on_uv2" not in flags) + ".rgb;\n")
        if case.get("emission_op", "add") == "multiply":
            add("\tEMISSION = (emission.rgb*emission_tex)*emission_energy;\n")
        else:
            add("\tEMISSION = (emission.rgb+emission_tex)*emission_energy;\n")
    if "refraction" in features:
        if "normal_mapping" in features:
            add("\tvec3 unpacked_normal = NORMALMAP;\n")
            add("\tunpacked_normal.xy = unpacked_normal.xy * 2.0 - 1.0;\n")
            add("\tunpacked_normal.z = sqrt(max(0.0, 1.0 - dot(unpacked_normal.xy, unpacked_normal.xy)));\n")
            add("\tvec3 ref_normal = normalize( mix(NORMAL,TANGENT * unpacked_normal.x + BINORMAL * unpacked_normal.y "
                "+ NORMAL * unpacked_normal.z,NORMALMAP_DEPTH) );\n")
        else:
            add("\tvec3 ref_normal = NORMAL;\n")
        add("\tvec2 ref_ofs = SCREEN_UV - ref_normal.xy * dot(" + sample("texture_refraction")
            + ",refraction_texture_channel) * refraction;\n")
        add("\tfloat ref_amount = 1.0 - albedo.a * albedo_tex.a;\n")
        add("\tEMISSION += textureLod(SCREEN_TEXTURE,ref_ofs,ROUGHNESS * 8.0).rgb * ref_amount;\n")
        add("\tALBEDO *= 1.0 - ref_amount;\n")
        add("\tALPHA = 1.0;\n")
    elif ("transparent" in features or "use_alpha_scissor" in flags or "use_shadow_to_opacity" in flags
          or distance_fade == "pixel_alpha" or proximity):
        add("\tALPHA = albedo.a * albedo_tex.a;\n")
    if proximity:
        add("\tfloat depth_tex = textureLod(DEPTH_TEXTURE,SCREEN_UV,0.0).r;\n")
        add("\tvec4 world_pos = INV_PROJECTION_MATRIX * vec4(SCREEN_UV*2.0-1.0,depth_tex*2.0-1.0,1.0);\n")
        add("\tworld_pos.xyz/=world_pos.w;\n")
        add("\tALPHA*=clamp(1.0-smoothstep(world_pos.z+proximity_fade_distance,world_pos.z,VERTEX.z),0.0,1.0);\n")
    if distance_fade == "pixel_alpha":
        add("\tALPHA*=clamp(smoothstep(distance_fade_min,distance_fade_max,-VERTEX.z),0.0,1.0);\n")
    elif distance_fade in ("pixel_dither", "object_dither") and not reduced:
        add("\t{\n")
        if distance_fade == "object_dither":
            add("\t\tfloat fade_distance = abs((INV_CAMERA_MATRIX * WORLD_MATRIX[3]).z);\n")
        else:
            add("\t\tfloat fade_distance=-VERTEX.z;\n")
        add("\t\tfloat fade=clamp(smoothstep(distance_fade_min,distance_fade_max,fade_distance),0.0,1.0);\n")
        add("\t\tint x = int(FRAGCOORD.x) % 4;\n")
        add("\t\tint y = int(FRAGCOORD.y) % 4;\n")
        add("\t\tint index = x + y * 4;\n")
        add("\t\tfloat limit = 0.0;\n\n")
        add("\t\tif (x < 8) {\n")
        limits = ["0.0625", "0.5625", "0.1875", "0.6875", "0.8125", "0.3125", "0.9375", "0.4375",
                  "0.25", "0.75", "0.125", "0.625", "1.0", "0.5", "0.875", "0.375"]
        for index, limit in enumerate(limits):
            add("\t\t\tif (index == %d) limit = %s;\n" % (index, limit))
        add("\t\t}\n\n")
        add("\tif (fade < limit)\n")
        add("\t\tdiscard;\n")
        add("\t}\n\n")
    if "rim" in features:
        add("\tvec2 rim_tex = " + sample("texture_rim") + ".xy;\n")
        add("\tRIM = rim*rim_tex.x;")
        add("\tRIM_TINT = rim_tint*rim_tex.y;\n")
    if "clearcoat" in features:
        add("\tvec2 clearcoat_tex = " + sample("texture_clearcoat") + ".xy;\n")
        add("\tCLEARCOAT = clearcoat*clearcoat_tex.x;")
        add("\tCLEARCOAT_GLOSS = clearcoat_gloss*clearcoat_tex.y;\n")
    if "anisotropy" in features:
        add("\tvec3 anisotropy_tex = " + sample("texture_flowmap") + ".rga;\n")
        add("\tANISOTROPY = anisotropy_ratio*anisotropy_tex.b;\n")
        add("\tANISOTROPY_FLOW = anisotropy_tex.rg*2.0-1.0;\n")
    if "ambient_occlusion" in features:
        add("\tAO = dot(" + sample("texture_ambient_occlusion", "ao_on_uv2" not in flags) + ",ao_texture_channel);\n")
        add("\tAO_LIGHT_AFFECT = ao_light_affect;\n")
    if "subsurface_scattering" in features:
        add("\tfloat sss_tex = " + sample("texture_subsurface_scattering") + ".r;\n")
        add("\tSSS_STRENGTH=subsurface_scattering_strength*sss_tex;\n")
    if "transmission" in features:
        add("\tvec3 transmission_tex = " + sample("texture_transmission") + ".rgb;\n")
        add("\tTRANSMISSION = (transmission.rgb+transmission_tex);\n")
    if "detail" in features:
        if (detail_uv == 1 and t1) or (detail_uv == 2 and t2):
            p = "uv1" if detail_uv == 1 else "uv2"
            add("\tvec4 detail_tex = triplanar_texture(texture_detail_albedo," + p + "_power_normal," + p
                + "_triplanar_pos);\n")
            add("\tvec4 detail_norm_tex = triplanar_texture(texture_detail_normal," + p + "_power_normal," + p
                + "_triplanar_pos);\n")
        else:
            u = "base_uv" if detail_uv == 1 else "base_uv2"
            add("\tvec4 detail_tex = texture(texture_detail_albedo," + u + ");\n")
            add("\tvec4 detail_norm_tex = texture(texture_detail_normal," + u + ");\n")
        add("\tvec4 detail_mask_tex = " + sample("texture_detail_mask") + ";\n")
        add({"mix": "\tvec3 detail = mix(ALBEDO.rgb,detail_tex.rgb,detail_tex.a);\n",
             "add": "\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb+detail_tex.rgb,detail_tex.a);\n",
             "sub": "\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb-detail_tex.rgb,detail_tex.a);\n",
             "mul": "\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb*detail_tex.rgb,detail_tex.a);\n"}[
            case.get("detail_blend", "mix")])
        add("\tvec3 detail_norm = mix(NORMALMAP,detail_norm_tex.rgb,detail_tex.a);\n")
        add("\tNORMALMAP = mix(NORMALMAP,detail_norm,detail_mask_tex.r);\n")
        add("\tALBEDO.rgb = mix(ALBEDO.rgb,detail,detail_mask_tex.r);\n")
    if "use_alpha_scissor" in flags:
        add("\tALPHA_SCISSOR=alpha_scissor_threshold;\n")
    add("}\n")
    return "".join(out)


if __name__ == "__main__":
    for name, case in CASES.items():
        with open(name + ".shader", "w", newline="") as f:
            f.write(generate(case))
