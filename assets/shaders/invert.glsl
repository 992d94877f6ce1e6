// Every colour channel inverted.
#if defined(VERTEX)
in vec4 VertexCoord;
in vec2 TexCoord;
out vec2 vTexCoord;
uniform mat4 MVPMatrix;
void main()
{
    gl_Position = MVPMatrix * VertexCoord;
    vTexCoord = TexCoord;
}
#elif defined(FRAGMENT)
in vec2 vTexCoord;
out vec4 FragColor;
uniform sampler2D Texture;
void main()
{
    vec4 c = texture(Texture, vTexCoord);
    FragColor = vec4(vec3(1.0) - c.rgb, 1.0);
}
#endif
