// The OpenGL entry points the shader chain uses, fetched from SDL once a
// context is current.
#pragma once

#include <SDL3/SDL_opengl.h>

typedef void(APIENTRYP ShaderGlGetIntegerv)(GLenum, GLint *);
// APIENTRYP holds the calling convention as well as the pointer star. On 32-bit Windows a type
// without it would be called with the wrong stack cleanup, so new typedefs need it too.
typedef GLenum(APIENTRYP ShaderGlGetError)(void);
typedef void(APIENTRYP ShaderGlGenTextures)(GLsizei, GLuint *);
typedef void(APIENTRYP ShaderGlDeleteTextures)(GLsizei, const GLuint *);
typedef void(APIENTRYP ShaderGlBindTexture)(GLenum, GLuint);
// The internal format is a GLint while the pixel format and type are GLenum, as GL declares them.
// A null last argument defines the storage without uploading pixels.
typedef void(APIENTRYP ShaderGlTexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                           const void *);
typedef void(APIENTRYP ShaderGlTexParameteri)(GLenum, GLenum, GLint);
// The array form is needed for settings of several values, such as the four of a border colour,
// which glTexParameteri cannot take.
typedef void(APIENTRYP ShaderGlTexParameteriv)(GLenum, GLenum, const GLint *);
typedef void(APIENTRYP ShaderGlPixelStorei)(GLenum, GLint);
typedef void(APIENTRYP ShaderGlViewport)(GLint, GLint, GLsizei, GLsizei);
typedef void(APIENTRYP ShaderGlDrawArrays)(GLenum, GLint, GLsizei);
// glEnable and glDisable have the same signature, so one type serves both rows of the list.
typedef void(APIENTRYP ShaderGlEnableDisable)(GLenum);

// Each row gives the pointer type, the field name and the exact GL name. A new row is enough to
// add a function, but it also becomes a requirement: one name that cannot be fetched makes
// shader_gl() return null for the whole table.
#define SHADER_GL_FUNCS(X)                                                            \
    X(ShaderGlGetIntegerv, GetIntegerv, "glGetIntegerv")                              \
    X(ShaderGlGetError, GetError, "glGetError")                                       \
    X(ShaderGlGenTextures, GenTextures, "glGenTextures")                              \
    X(ShaderGlDeleteTextures, DeleteTextures, "glDeleteTextures")                     \
    X(ShaderGlBindTexture, BindTexture, "glBindTexture")                              \
    X(ShaderGlTexImage2D, TexImage2D, "glTexImage2D")                                 \
    X(ShaderGlTexParameteri, TexParameteri, "glTexParameteri")                        \
    X(ShaderGlTexParameteriv, TexParameteriv, "glTexParameteriv")                     \
    X(ShaderGlPixelStorei, PixelStorei, "glPixelStorei")                              \
    X(ShaderGlViewport, Viewport, "glViewport")                                       \
    X(ShaderGlDrawArrays, DrawArrays, "glDrawArrays")                                 \
    X(ShaderGlEnableDisable, Enable, "glEnable")                                      \
    X(ShaderGlEnableDisable, Disable, "glDisable")                                    \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap, "glGenerateMipmap")                    \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")                       \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, "glGenFramebuffers")                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, "glDeleteFramebuffers")        \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, "glBindFramebuffer")                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, "glFramebufferTexture2D")  \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                                \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, "glDeleteBuffers")                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                                \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                                \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")     \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray") \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray, "glDisableVertexAttribArray") \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                          \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                          \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                       \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, "glGetShaderiv")                             \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, "glGetShaderInfoLog")              \
    X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                          \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                       \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, "glDeleteProgram")                       \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                          \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                             \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                          \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, "glGetProgramInfoLog")           \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")        \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation, "glGetAttribLocation")           \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                                   \
    X(PFNGLUNIFORM1FPROC, Uniform1f, "glUniform1f")                                   \
    X(PFNGLUNIFORM2FPROC, Uniform2f, "glUniform2f")                                   \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, "glUniformMatrix4fv")

struct ShaderGl {
// The name goes unused here, but the macro must accept it because the list passes three arguments.
// The glViewport row, for example, becomes "ShaderGlViewport Viewport;".
#define SHADER_GL_FIELD(type, field, name) type field;
    SHADER_GL_FUNCS(SHADER_GL_FIELD)
#undef SHADER_GL_FIELD
};

// The entry points, fetched on first use with a context current; null when
// one is missing.
const ShaderGl *shader_gl();
