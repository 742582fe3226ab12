/*
 * Supplies the base rules that the page code loads into its shared litehtml context, beneath
 * whatever styles a page brings itself. The text is constant and gets parsed there once, so a
 * change here reaches all pages.
 */
#include "interface/kit/web/WebPage.h"

namespace Vyx::Kit
{

// litehtml brings no defaults of its own: the elements' display, the headings' sizes, the
// block margins and the link colour come from here (decision 1441).
const char* webMasterStyleSheet()
{
    // Sizes in em follow the element's own font size once that is set. An h1 under the default 16
    // pixel text becomes 32 pixels high, and its 0.67em margins come to about 21 pixels, not 11.
    // The nested list rule has two element names in its selector and so outranks the plain ul
    // rule, which removes the extra margins of inner lists while their 40px padding still indents
    // them. Link colour is tied to a[href], so an anchor that only marks a place in the page keeps
    // the look of the text around it.
    return R"css(
html, address, article, aside, blockquote, body, center, dd, details, dir, div, dl, dt, fieldset,
figcaption, figure, footer, form, h1, h2, h3, h4, h5, h6, header, hr, main, menu, nav, ol, p, pre,
section, summary, ul { display: block; }
head, link, meta, noscript, script, style, template, title { display: none; }
li { display: list-item; }
table { display: table; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
caption { display: table-caption; text-align: center; }
img { display: inline-block; }
body { margin: 8px; }
p, blockquote, dl, figure, pre { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
b, strong, th { font-weight: bold; }
th { text-align: center; }
address, cite, em, i, var { font-style: italic; }
pre { white-space: pre; }
code, kbd, pre, samp, tt { font-family: monospace; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
center { text-align: center; }
hr { border-style: solid; border-width: 1px; border-color: #888888; margin-top: 0.5em; margin-bottom: 0.5em; }
ol, ul, menu, dir { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
a[href] { color: #0000EE; text-decoration: underline; }
)css";
}

} // namespace Vyx::Kit
