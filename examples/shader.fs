// Example scene for the workbench: a sphere that pulses with the beat, melted into a
// spinning torus, above a checkered floor. Written in the older GLSL dialect that the
// fixed vertex shader speaks (no #version line, varyings, gl_FragColor).
//
// Uniforms:
//   t           milliseconds since start-up (shifted by the panel's "t" slider)
//   r           hit distance: the march stops closer than this to a surface
//   beat        pulses per two-second bar
//   step        0..1: mixes in a glow that shows how many steps each ray took
//   camera_pos  moves the camera
//   light       tilts the light away from its default direction
//   ganma       gamma applied to the final colour (1 = none)
//   _far        scales the farthest distance a ray travels
//   resolution  the window's initial size in pixels
varying vec3 org, dir;
uniform float t;
uniform float r;
uniform int beat;
uniform float step;
uniform vec3 camera_pos;
uniform vec3 light;
uniform float ganma;
uniform float _far;
uniform vec2 resolution;

const int kMaxSteps = 64;
const float kBaseFar = 24.0;

float pulse() {
    float bar = t * 0.0005;  // one bar every two seconds
    float phase = fract(bar * float(beat));
    return exp(-6.0 * phase);
}

float smooth_min(float a, float b, float k) {
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

float scene(vec3 p) {
    vec3 q = p - vec3(0.0, 0.0, -5.0);
    float sphere = length(q) - (0.9 + 0.25 * pulse());
    float angle = t * 0.0007;
    float c = cos(angle), s = sin(angle);
    vec3 tq = vec3(q.x, c * q.y - s * q.z, s * q.y + c * q.z);
    vec2 ring = vec2(length(tq.xz) - 1.6, tq.y);
    float torus = length(ring) - 0.28;
    float floor_plane = p.y + 1.6;
    return min(smooth_min(sphere, torus, 0.5), floor_plane);
}

vec3 normal_at(vec3 p) {
    const vec2 e = vec2(0.002, -0.002);
    return normalize(e.xyy * scene(p + e.xyy) + e.yyx * scene(p + e.yyx) +
                     e.yxy * scene(p + e.yxy) + e.xxx * scene(p + e.xxx));
}

void main() {
    vec3 ro = org + camera_pos * 2.0;
    vec3 rd = normalize(dir);
    float far_distance = kBaseFar * _far;
    float hit_distance = max(r, 1e-5);

    float travelled = 0.0;
    float steps = 0.0;
    bool hit = false;
    for (int i = 0; i < kMaxSteps; i++) {
        float d = scene(ro + rd * travelled);
        if (d < hit_distance) { hit = true; break; }
        travelled += d;
        steps += 1.0;
        if (travelled > far_distance) break;
    }

    vec2 uv = gl_FragCoord.xy / resolution;
    vec3 sky = mix(vec3(0.55, 0.65, 0.80), vec3(0.12, 0.16, 0.30), uv.y);
    vec3 col = sky;
    if (hit) {
        vec3 p = ro + rd * travelled;
        vec3 n = normal_at(p);
        // A light of (0,0,0) is the default direction; guard the length so no NaN appears.
        vec3 l = vec3(0.5, 0.8, 0.3) + light;
        l = l / max(length(l), 1e-4);
        float diffuse = max(dot(n, l), 0.0);
        float specular = pow(max(dot(reflect(rd, n), l), 0.0), 24.0);
        vec3 base = vec3(0.95, 0.45, 0.25) + vec3(0.3, 0.2, 0.6) * pulse();
        if (p.y < -1.59) {
            float checker = mod(floor(p.x) + floor(p.z), 2.0);
            base = mix(vec3(0.25), vec3(0.8), checker);
        }
        col = base * (0.15 + 0.85 * diffuse) + vec3(specular);
        float fog = clamp(travelled / max(far_distance, 1e-3), 0.0, 1.0);
        col = mix(col, sky, fog * fog);
    }
    col += step * vec3(0.2, 0.6, 1.0) * (steps / float(kMaxSteps));

    // Vignette, then gamma.
    vec2 centred = uv - 0.5;
    col *= 1.0 - 0.6 * dot(centred, centred);
    col = pow(clamp(col, 0.0, 1.0), vec3(max(ganma, 0.01)));
    gl_FragColor = vec4(col, 1.0);
}
