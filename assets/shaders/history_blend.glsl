// Blends the picture with the one before it, softening flicker.
#pragma parameter BLEND "Share of the previous frame" 0.5 0.0 1.0 0.05
#if defined(VERTEX)
in vec4 VertexCoord;
in vec2 TexCoord;
in vec2 PrevTexCoord;
out vec2 vTexCoord;
out vec2 vPrevTexCoord;
uniform mat4 MVPMatrix;
void main()
{
    gl_Position = MVPMatrix * VertexCoord;
    vTexCoord = TexCoord;
    vPrevTexCoord = PrevTexCoord;
}
#elif defined(FRAGMENT)
in vec2 vTexCoord;
in vec2 vPrevTexCoord;
out vec4 FragColor;
uniform sampler2D Texture;
uniform sampler2D PrevTexture;
uniform float BLEND;
void main()
{
    vec4 now = texture(Texture, vTexCoord);
    vec4 before = texture(PrevTexture, vPrevTexCoord);
    FragColor = mix(now, before, BLEND);
}
#endif
