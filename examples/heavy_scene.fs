// A heavy ray marcher in Shadertoy's form: a field of rounded boxes over a checkered floor,
// soft shadows and ambient occlusion, many steps a pixel.
float sd_box(vec3 p, vec3 b, float r) { vec3 q = abs(p) - b; return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0) - r; }
float scene(vec3 p) {
    vec3 q = p; q.xz = mod(q.xz + 2.0, 4.0) - 2.0;
    vec2 cell = floor((p.xz + 2.0) / 4.0);
    float h = 0.6 + 0.4 * sin(cell.x * 1.7 + cell.y * 2.3 + iTime);
    float boxes = sd_box(q - vec3(0.0, h, 0.0), vec3(0.7, h, 0.7), 0.2);
    return min(boxes, p.y);
}
vec3 normal_at(vec3 p) { vec2 e = vec2(0.001, 0.0); return normalize(vec3(scene(p + e.xyy) - scene(p - e.xyy), scene(p + e.yxy) - scene(p - e.yxy), scene(p + e.yyx) - scene(p - e.yyx))); }
float shadow(vec3 o, vec3 d) { float s = 1.0, t = 0.02; for (int i = 0; i < 96; i++) { float h = scene(o + d * t); s = min(s, 12.0 * h / t); t += clamp(h, 0.01, 0.3); if (s < 0.001 || t > 20.0) break; } return clamp(s, 0.0, 1.0); }
float occlusion(vec3 p, vec3 n) { float o = 0.0; for (int i = 1; i <= 8; i++) { float d = 0.06 * float(i); o += d - scene(p + n * d); } return clamp(1.0 - 2.0 * o, 0.0, 1.0); }
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
    vec3 eye = vec3(6.0 * sin(0.1 * iTime), 3.5, 6.0 * cos(0.1 * iTime));
    vec3 fw = normalize(-eye + vec3(0.0, 0.5, 0.0)), rt = normalize(cross(fw, vec3(0, 1, 0))), up = cross(rt, fw);
    vec3 dir = normalize(uv.x * rt + uv.y * up + 1.6 * fw);
    float t = 0.0; bool hit = false;
    for (int i = 0; i < 400; i++) { float d = scene(eye + dir * t); if (d < 0.0005 * t) { hit = true; break; } t += 0.6 * d; if (t > 60.0) break; }
    vec3 sky = mix(vec3(0.75, 0.85, 1.0), vec3(0.25, 0.4, 0.75), clamp(dir.y * 2.0, 0.0, 1.0));
    vec3 col = sky;
    if (hit) {
        vec3 p = eye + dir * t, n = normal_at(p);
        vec3 sun = normalize(vec3(0.6, 0.7, 0.3));
        vec3 albedo = p.y < 0.01 ? vec3(0.35 + 0.3 * mod(floor(p.x) + floor(p.z), 2.0)) : 0.5 + 0.5 * cos(vec3(0.0, 2.0, 4.0) + floor((p.xz + 2.0) / 4.0).x);
        float diffuse = max(dot(n, sun), 0.0) * shadow(p + n * 0.01, sun);
        col = albedo * (0.2 * occlusion(p, n) * sky + 1.1 * diffuse * vec3(1.0, 0.9, 0.75));
        col = mix(col, sky, 1.0 - exp(-0.0015 * t * t));
    }
    fragColor = vec4(pow(col, vec3(0.4545)), 1.0);
}
