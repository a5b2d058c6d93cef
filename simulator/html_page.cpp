/*
 * Builds the HTML error bodies and replies. HtmlEscape turns markup characters into entities and
 * folds line breaks, and ReasonPhrase names the status. HtmlErrorPage puts both into a one-line
 * page, and ErrorReply wraps that page with the status and a text/html type.
 */
#include "simulator/html_page.h"

namespace sim {

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Escaping '<' keeps a message such as "a<b" from ending the status text early for readers
      // that stop at the next '<'.
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      // With '\r' dropped too, the whole page stays on one line.
      case '\n': out += ' '; break;  // the status text must stay on the first line
      case '\r': break;
      default: out += c;
    }
  }
  return out;
}

std::string ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Unlisted statuses: any 2xx reads "OK" and everything else, 3xx included, "Error"; 418 gives
    // the title "418 Error".
    default: return status >= 200 && status < 300 ? "OK" : "Error";
  }
}

std::string HtmlErrorPage(int status, const std::string& message) {
  // The title is not escaped; it holds only the number and a fixed phrase.
  const std::string title = std::to_string(status) + " " + ReasonPhrase(status);
  return "<html><head><title>" + title + "</title></head><body><h1>" + title +
         "</h1><p>Status: " + HtmlEscape(message) + "</p></body></html>\n";
}

Reply ErrorReply(int status, const std::string& message) {
  Reply r;
  r.status = status;
  r.contentType = "text/html";
  r.body = HtmlErrorPage(status, message);
  return r;
}

}  // namespace sim
