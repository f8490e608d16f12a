// UI backend, drawing half: the font atlas as a GL texture, and the UI library's draw lists
// drawn with the fixed-function pipeline from client-side arrays, straight out of the
// library's buffers. Every piece of GL state it changes is put back, so the next frame's
// shader pass finds what it left.
#include "ui_backend/ui_backend.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

// All mutable state of the drawing half.
unsigned int g_font_texture = 0;

bool ui_backend_create_device_objects() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    GLint last_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    g_font_texture = texture;
    glBindTexture(GL_TEXTURE_2D, g_font_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);

    // Every draw command that uses the font carries this texture name.
    io.Fonts->TexID = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_font_texture));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
    return true;
}

void ui_backend_invalidate_device_objects() {
    if (!g_font_texture) return;
    GLuint texture = g_font_texture;
    glDeleteTextures(1, &texture);
    ImGui::GetIO().Fonts->TexID = nullptr;
    g_font_texture = 0;
}

// Sets the state the UI is drawn with: alpha blending, no culling or depth test, scissor on,
// textured client arrays, filled polygons, and a projection in display units with y
// growing downwards. The matrices are loaded into the stack entries already pushed.
static void set_render_state(const ImGuiIO& io, int fb_width, int fb_height) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    glViewport(0, 0, fb_width, fb_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, static_cast<double>(io.DisplaySize.x), static_cast<double>(io.DisplaySize.y),
            0.0, -1.0, +1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ui_backend_render_draw_data(ImDrawData* draw_data) {
    const ImGuiIO& io = ImGui::GetIO();
    const int fb_width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    const int fb_height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    if (fb_width == 0 || fb_height == 0) return;  // minimised
    draw_data->ScaleClipRects(io.DisplayFramebufferScale);

    GLint last_texture = 0;
    GLint last_polygon_mode[2] = {GL_FILL, GL_FILL};
    GLint last_viewport[4] = {0, 0, 0, 0};
    GLint last_scissor_box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    glGetIntegerv(GL_POLYGON_MODE, last_polygon_mode);
    glGetIntegerv(GL_VIEWPORT, last_viewport);
    glGetIntegerv(GL_SCISSOR_BOX, last_scissor_box);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    set_render_state(io, fb_width, fb_height);

    const GLsizei stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    const GLenum index_type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        const ImDrawList* list = draw_data->CmdLists[n];
        const char* vertices = reinterpret_cast<const char*>(list->VtxBuffer.Data);
        glVertexPointer(2, GL_FLOAT, stride, vertices + offsetof(ImDrawVert, pos));
        glTexCoordPointer(2, GL_FLOAT, stride, vertices + offsetof(ImDrawVert, uv));
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, vertices + offsetof(ImDrawVert, col));

        const ImDrawIdx* indices = list->IdxBuffer.Data;
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd* cmd = &list->CmdBuffer[c];
            if (cmd->UserCallback == ImDrawCallback_ResetRenderState) {
                // A marker, not a function: it asks for the render state to be set again.
                set_render_state(io, fb_width, fb_height);
            } else if (cmd->UserCallback) {
                cmd->UserCallback(list, cmd);
            } else {
                const ImVec4 clip = cmd->ClipRect;
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(
                                                 reinterpret_cast<intptr_t>(cmd->TextureId)));
                // GL's window origin is bottom left: flip y.
                glScissor(static_cast<int>(clip.x), static_cast<int>(fb_height - clip.w),
                          static_cast<int>(clip.z - clip.x), static_cast<int>(clip.w - clip.y));
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd->ElemCount), index_type,
                               indices);
            }
            indices += cmd->ElemCount;
        }
    }

    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    glPolygonMode(GL_FRONT, static_cast<GLenum>(last_polygon_mode[0]));
    glPolygonMode(GL_BACK, static_cast<GLenum>(last_polygon_mode[1]));
    glViewport(last_viewport[0], last_viewport[1], last_viewport[2], last_viewport[3]);
    glScissor(last_scissor_box[0], last_scissor_box[1], last_scissor_box[2], last_scissor_box[3]);
}
