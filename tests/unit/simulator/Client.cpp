#include "tests/unit/simulator/Client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>

namespace simulator {

namespace asio = boost::asio;
namespace http = boost::beast::http;

const char* const authorization = "Basic ZmxlZXQ6ZmxlZXQtc2VjcmV0";

namespace {

asio::ip::tcp::endpoint endpointOf(const std::string& url) {
  const std::size_t host = url.find("//") + 2;
  const std::size_t colon = url.rfind(':');
  const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(colon + 1)));
  return {asio::ip::make_address(url.substr(host, colon - host)), port};
}

Received toReceived(http::response<http::string_body> response) {
  Received received;
  received.status = static_cast<int>(response.result_int());
  received.contentType = response[http::field::content_type];
  for (const auto& field : response) {
    std::string name(field.name_string());
    for (char& letter : name) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    received.headers[name] = field.value();
  }
  received.body = std::move(response.body());
  return received;
}

}  // namespace

boost::json::object Received::json() const {
  return boost::json::parse(body).as_object();
}

std::string Received::id() const {
  return std::string(json().at("id").as_string());
}

Client::Client(const std::string& url) : socket(context) {
  socket.connect(endpointOf(url));
  socket.set_option(asio::ip::tcp::no_delay(true));
}

Received Client::request(const std::string& method, const std::string& target, std::string body, Headers headers) {
  http::request<http::string_body> request;
  request.version(11);
  request.method_string(method);
  request.target(target);
  request.set(http::field::host, "platform");
  request.set(http::field::authorization, authorization);
  if (!body.empty()) request.set(http::field::content_type, "application/json");
  for (const auto& [name, value] : headers) {
    if (value.empty()) {
      request.erase(name);
    } else {
      request.set(name, value);
    }
  }
  request.body() = std::move(body);
  request.prepare_payload();
  http::write(socket, request);
  if (method != "HEAD") return receive();
  http::response_parser<http::string_body> parser;
  parser.skip(true);
  http::read(socket, buffer, parser);
  return toReceived(parser.release());
}

void Client::send(std::string_view bytes) {
  asio::write(socket, asio::buffer(bytes));
}

Received Client::receive() {
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 << 20);
  http::read(socket, buffer, parser);
  return toReceived(parser.release());
}

std::string Client::receiveRest() {
  std::string rest = boost::beast::buffers_to_string(buffer.data());
  boost::system::error_code error;
  asio::read(socket, asio::dynamic_buffer(rest), error);
  if (error != asio::error::eof) throw boost::system::system_error(error);
  return rest;
}

}  // namespace simulator
